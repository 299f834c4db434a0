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
  edit()->setText(QString::fromStdString(currentName));
  edit()->selectAll();
}

}  // namespace zd::ui
