/*
 * A NameDialog for new folders: it supplies the captions and object names, and a duplicate check
 * that runs CheckCreateDuplicate on the folder items moved into the lambda.
 */
#include "ui/dialogs/create_folder_dialog.h"

namespace zd::ui {

TfCreateFolder::TfCreateFolder(QWidget* parent, Dialogs& dialogs,
                               MyArrayOf_tns1_AccountItem folderItems, Starter start)
    : NameDialog(
          parent, dialogs, tr("Create folder"), tr("Please enter name of directory:"),
          QStringLiteral("eFolderName"), QStringLiteral("bOk"),
          [items = std::move(folderItems)](const std::string& name) {
            return CheckCreateDuplicate(items, name);
          },
          std::move(start)) {
  setObjectName(QStringLiteral("TfCreateFolder"));
}

}  // namespace zd::ui
