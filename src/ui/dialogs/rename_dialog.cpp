/*
 * Passes the rename captions, object names and a duplicate check to NameDialog, then puts the
 * current name in the edit box. The check owns the moved folder items for the dialog's life.
 */
#include "ui/dialogs/rename_dialog.h"

#include <QLineEdit>

namespace zd::ui {

TfRename::TfRename(QWidget* parent, Dialogs& dialogs, int64_t itemId, bool isFolder,
                   const std::string& currentName, MyArrayOf_tns1_AccountItem folderItems,
                   Starter start)
    : NameDialog(
          parent, dialogs, tr("Rename"), tr("Please enter new name:"), QStringLiteral("eNewName"),
          QStringLiteral("bOK"),
          [items = std::move(folderItems), isFolder](const std::string& name) {
            return CheckRenameDuplicate(items, name, isFolder);
          },
          std::move(start)),
      itemId_(itemId),
      isFolder_(isFolder) {
  setObjectName(QStringLiteral("TfRename"));
  const QString name = QString::fromStdString(currentName);
  edit()->setText(name);
  // A file's name is selected without its extension, ready to be typed over.
  const int dot = name.lastIndexOf(u'.');
  // For example, "report.v2.txt" has its last dot at index 9, selecting "report.v2". ".profile"
  // has its dot at 0, so everything is selected.
  if (!isFolder && dot > 0)
    edit()->setSelection(0, dot);
  else
    edit()->selectAll();
}

}  // namespace zd::ui
