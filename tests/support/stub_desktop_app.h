#pragma once
// A DesktopApp on which every operation is unexpected: a call fails the running test and throws
// ServiceError. A test's service derives from it and overrides only the operations it expects,
// so a stray call shows up as a failure instead of a quiet default answer.
#include <string>

#include "service/desktop_app.h"

namespace zd::test {

class StubDesktopApp : public DesktopApp {
 public:
  int64_t getFreeSpace(const std::string&, const std::string&) override;
  ArrayOf_tns1_AccountItem getItems(const std::string&, const std::string&, int64_t) override;
  bool hasRightUpload() override;
  int64_t getSpaceLimit(const std::string&, const std::string&) override;
  int64_t getMaxFileSize(const std::string&, const std::string&) override;
  void uploadCancelFile(const std::string&, const std::string&, int64_t) override;
  std::string getUploadFormUrl(int32_t, const std::string&) override;
  bool isExistsLoginPassword(const std::string&, const std::string&) override;
  int64_t uploadStartFile(const std::string&, const std::string&, int64_t, const std::string&,
                          int64_t) override;
  bool uploadStartedFileExists(const std::string&, const std::string&, int64_t) override;
  std::string uploadFinishFile(const std::string&, const std::string&, int64_t,
                               const std::string&) override;
  std::string createUploadSessionKey(const std::string&, const std::string&, int64_t) override;
  int64_t getNewFileDataCenter(const std::string&, const std::string&) override;
  std::string pasteFilesDirs(const std::string&, const std::string&, int64_t, bool,
                             const ArrayOf_xsd_long&, const ArrayOf_xsd_long&) override;
  ArrayOf_tns1_AccountItem getAllFolders(const std::string&, const std::string&) override;
  int64_t createNewFolder(const std::string&, const std::string&, int64_t,
                          const std::string&) override;
  bool creatNewFolder(const std::string&, const std::string&, int64_t,
                      const std::string&) override;
  int64_t getCurrentZoroduzoVersion() override;
  bool isAccountBanned(const std::string&, const std::string&) override;
  bool isAccountActive(const std::string&, const std::string&) override;
  void deleteFile(const std::string&, const std::string&, int64_t) override;
  void deleteFolder(const std::string&, const std::string&, int64_t) override;
  void renameFile(const std::string&, const std::string&, int64_t, const std::string&) override;
  void renameFolder(const std::string&, const std::string&, int64_t, const std::string&) override;

 protected:
  // Fails the test with the operation's name and throws ServiceError.
  [[noreturn]] static void Unexpected(const char* operation);
};

}  // namespace zd::test
