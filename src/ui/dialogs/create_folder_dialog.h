#pragma once
// TfCreateFolder: asks for the name of a new folder in the folder it was opened on
// ("Create folder", "Please enter name of directory:", eFolderName, bOk). A folder of that name
// (letters A to Z in any case) refuses it; a file of that name does not.
// GUI thread only.
#include "browser/account_data.h"
#include "ui/dialogs/name_dialog.h"

namespace zd::ui {

class TfCreateFolder final : public NameDialog {
  Q_OBJECT
 public:
  // `folderItems`: the items of the folder the new folder goes into, as the list shows them.
  TfCreateFolder(QWidget* parent, Dialogs& dialogs, MyArrayOf_tns1_AccountItem folderItems,
                 Starter start);
};

}  // namespace zd::ui
