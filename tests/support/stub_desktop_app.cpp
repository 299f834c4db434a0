/*
 * Gives each DesktopApp operation of the stub the same body: a call to Unexpected with the
 * operation's own name. Unexpected first records a non-fatal Google Test failure, so the test is
 * marked failed even if the caller catches the error, and then throws ServiceError, so the calling
 * code takes its service-error path instead of receiving a made-up value. None of the bodies
 * returns, which compiles only because Unexpected is declared [[noreturn]]; a derived test service
 * overrides the operations it expects and leaves the rest here.
 */
#include "support/stub_desktop_app.h"

#include <gtest/gtest.h>

namespace zd::test {

void StubDesktopApp::Unexpected(const char* operation) {
  // ADD_FAILURE does not stop the test by itself; the throw below is what ends the stray call.
  ADD_FAILURE() << "unexpected service call: " << operation;
  throw ServiceError(std::string("unexpected service call: ") + operation);
}

// One line per operation of the port: each names itself and is unexpected.
int64_t StubDesktopApp::getFreeSpace(const std::string&, const std::string&) {
  // The string must match the operation so the failure message names the call that was actually
  // made.
  Unexpected("getFreeSpace");
}
ArrayOf_tns1_AccountItem StubDesktopApp::getItems(const std::string&, const std::string&, int64_t) {
  Unexpected("getItems");
}
bool StubDesktopApp::hasRightUpload() { Unexpected("hasRightUpload"); }
int64_t StubDesktopApp::getSpaceLimit(const std::string&, const std::string&) {
  Unexpected("getSpaceLimit");
}
int64_t StubDesktopApp::getMaxFileSize(const std::string&, const std::string&) {
  Unexpected("getMaxFileSize");
}
void StubDesktopApp::uploadCancelFile(const std::string&, const std::string&, int64_t) {
  Unexpected("uploadCancelFile");
}
std::string StubDesktopApp::getUploadFormUrl(int32_t, const std::string&) {
  Unexpected("getUploadFormUrl");
}
bool StubDesktopApp::isExistsLoginPassword(const std::string&, const std::string&) {
  Unexpected("isExistsLoginPassword");
}
int64_t StubDesktopApp::uploadStartFile(const std::string&, const std::string&, int64_t,
                                        const std::string&, int64_t) {
  Unexpected("uploadStartFile");
}
bool StubDesktopApp::uploadStartedFileExists(const std::string&, const std::string&, int64_t) {
  Unexpected("uploadStartedFileExists");
}
std::string StubDesktopApp::uploadFinishFile(const std::string&, const std::string&, int64_t,
                                             const std::string&) {
  Unexpected("uploadFinishFile");
}
std::string StubDesktopApp::createUploadSessionKey(const std::string&, const std::string&,
                                                   int64_t) {
  Unexpected("createUploadSessionKey");
}
int64_t StubDesktopApp::getNewFileDataCenter(const std::string&, const std::string&) {
  Unexpected("getNewFileDataCenter");
}
std::string StubDesktopApp::pasteFilesDirs(const std::string&, const std::string&, int64_t, bool,
                                           const ArrayOf_xsd_long&, const ArrayOf_xsd_long&) {
  Unexpected("pasteFilesDirs");
}
ArrayOf_tns1_AccountItem StubDesktopApp::getAllFolders(const std::string&, const std::string&) {
  Unexpected("getAllFolders");
}
int64_t StubDesktopApp::createNewFolder(const std::string&, const std::string&, int64_t,
                                        const std::string&) {
  Unexpected("createNewFolder");
}
// A separate operation from createNewFolder, returning bool; its message keeps this spelling so
// the two can be told apart.
bool StubDesktopApp::creatNewFolder(const std::string&, const std::string&, int64_t,
                                    const std::string&) {
  Unexpected("creatNewFolder");
}
int64_t StubDesktopApp::getCurrentZoroduzoVersion() { Unexpected("getCurrentZoroduzoVersion"); }
bool StubDesktopApp::isAccountBanned(const std::string&, const std::string&) {
  Unexpected("isAccountBanned");
}
bool StubDesktopApp::isAccountActive(const std::string&, const std::string&) {
  Unexpected("isAccountActive");
}
void StubDesktopApp::deleteFile(const std::string&, const std::string&, int64_t) {
  Unexpected("deleteFile");
}
void StubDesktopApp::deleteFolder(const std::string&, const std::string&, int64_t) {
  Unexpected("deleteFolder");
}
void StubDesktopApp::renameFile(const std::string&, const std::string&, int64_t,
                                const std::string&) {
  Unexpected("renameFile");
}
void StubDesktopApp::renameFolder(const std::string&, const std::string&, int64_t,
                                  const std::string&) {
  Unexpected("renameFolder");
}

}  // namespace zd::test
