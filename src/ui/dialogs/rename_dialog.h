#pragma once
// TfRename: asks for the new name of one file or folder ("Rename", "Please enter new name:",
// eNewName holding the current name, bOK). An item of the same kind with that name (letters A to
// Z in any case, the item itself included) refuses it with the file or the folder message.
// GUI thread only.
#include <cstdint>

#include "browser/account_data.h"
#include "ui/dialogs/name_dialog.h"

namespace zd::ui {

class TfRename final : public NameDialog {
  Q_OBJECT
 public:
  // `folderItems`: the items of the folder that holds the renamed item.
  TfRename(QWidget* parent, Dialogs& dialogs, int64_t itemId, bool isFolder,
           const std::string& currentName, MyArrayOf_tns1_AccountItem folderItems, Starter start);

  int64_t itemId() const { return itemId_; }
  bool isFolder() const { return isFolder_; }

 private:
  int64_t itemId_;
  bool isFolder_;
};

}  // namespace zd::ui
