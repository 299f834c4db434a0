#pragma once
// The operations of the service interface "DesktopApp" that the client calls, with their wire
// names. Every operation may be called from any thread; failures are thrown as ServiceError
// (or a class derived from it) carrying the message that the caller logs.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {

class ServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown when a wait or call was given up because the caller asked to stop.
class OperationCancelled : public std::runtime_error {
 public:
  OperationCancelled() : std::runtime_error("Operation cancelled") {}
};

// One file or folder of the account, as the service returns it. Fields in declaration order.
struct AccountItem {
  std::optional<std::string> date;  // XML Schema dateTime text; absent or nil -> nullopt
  bool directory = false;
  std::string downloadLink;
  int64_t id = 0;
  std::string name;
  int64_t parentId = 0;  // -1: the top level of the account
  int64_t size = 0;
  bool operator==(const AccountItem&) const = default;
};

using ArrayOf_xsd_long = std::vector<int64_t>;
using ArrayOf_tns1_AccountItem = std::vector<AccountItem>;

// Strings are UTF-8. `password` is always the "md5:" form.
class DesktopApp {
 public:
  virtual ~DesktopApp() = default;
  virtual int64_t getFreeSpace(const std::string& login, const std::string& password) = 0;
  virtual ArrayOf_tns1_AccountItem getItems(const std::string& login, const std::string& password,
                                            int64_t dirID) = 0;
  virtual bool hasRightUpload() = 0;
  virtual int64_t getSpaceLimit(const std::string& login, const std::string& password) = 0;
  virtual int64_t getMaxFileSize(const std::string& login, const std::string& password) = 0;
  virtual void uploadCancelFile(const std::string& login, const std::string& password,
                                int64_t fileId) = 0;
  virtual std::string getUploadFormUrl(int32_t dataCenterID, const std::string& sessionKey) = 0;
  virtual bool isExistsLoginPassword(const std::string& login, const std::string& password) = 0;
  virtual int64_t uploadStartFile(const std::string& login, const std::string& password,
                                  int64_t dirID, const std::string& name, int64_t fullSize) = 0;
  virtual bool uploadStartedFileExists(const std::string& login, const std::string& password,
                                       int64_t fileId) = 0;
  virtual std::string uploadFinishFile(const std::string& login, const std::string& password,
                                       int64_t fileId, const std::string& md5) = 0;
  virtual std::string createUploadSessionKey(const std::string& login,
                                             const std::string& password, int64_t dirID) = 0;
  virtual int64_t getNewFileDataCenter(const std::string& login, const std::string& password) = 0;
  virtual std::string pasteFilesDirs(const std::string& login, const std::string& password,
                                     int64_t toFolderId, bool makeCopy,
                                     const ArrayOf_xsd_long& fileIds,
                                     const ArrayOf_xsd_long& dirIds) = 0;
  virtual ArrayOf_tns1_AccountItem getAllFolders(const std::string& login,
                                                 const std::string& password) = 0;
  virtual int64_t createNewFolder(const std::string& login, const std::string& password,
                                  int64_t dirID, const std::string& folderName) = 0;
  virtual bool creatNewFolder(const std::string& login, const std::string& password, int64_t dirID,
                              const std::string& folderName) = 0;
  virtual int64_t getCurrentZoroduzoVersion() = 0;
  virtual bool isAccountBanned(const std::string& login, const std::string& password) = 0;
  virtual bool isAccountActive(const std::string& login, const std::string& password) = 0;
  virtual void deleteFile(const std::string& login, const std::string& password,
                          int64_t fileID) = 0;
  virtual void deleteFolder(const std::string& login, const std::string& password,
                            int64_t dirID) = 0;
  virtual void renameFile(const std::string& login, const std::string& password, int64_t fileID,
                          const std::string& newName) = 0;
  virtual void renameFolder(const std::string& login, const std::string& password, int64_t dirID,
                            const std::string& newName) = 0;
};

}  // namespace zd
