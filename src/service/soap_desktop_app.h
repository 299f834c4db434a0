#pragma once
// The SOAP implementation of DesktopApp, and CreateServiceProxy.
//
// A proxy object holds only settings fixed at creation, so any number of threads may call it
// at once without a lock: each call builds its own request document, runs its own HTTP
// exchange and parses its own answer document.
#include <memory>
#include <string>

#include "core/options.h"
#include "service/desktop_app.h"
#include "service/soap_transport.h"

namespace zd {

// Where the service is and what it calls its interface.
struct ServiceEndpoint {
  std::string url;  // endpoint address (service root + "/servlet/services/DesktopApp")
  std::string interfaceNamespace;  // namespace of the method elements
};

// The build-time endpoint of the program.
ServiceEndpoint DefaultServiceEndpoint();
// The endpoint of a service whose root address is `serviceRoot` (no trailing "/").
ServiceEndpoint ServiceEndpointAt(const std::string& serviceRoot);

class SoapDesktopApp final : public DesktopApp {
 public:
  SoapDesktopApp(std::string interfaceNamespace, std::shared_ptr<SoapTransport> transport);

  int64_t getFreeSpace(const std::string& login, const std::string& password) override;
  ArrayOf_tns1_AccountItem getItems(const std::string& login, const std::string& password,
                                    int64_t dirID) override;
  bool hasRightUpload() override;
  int64_t getSpaceLimit(const std::string& login, const std::string& password) override;
  int64_t getMaxFileSize(const std::string& login, const std::string& password) override;
  void uploadCancelFile(const std::string& login, const std::string& password,
                        int64_t fileId) override;
  std::string getUploadFormUrl(int32_t dataCenterID, const std::string& sessionKey) override;
  bool isExistsLoginPassword(const std::string& login, const std::string& password) override;
  int64_t uploadStartFile(const std::string& login, const std::string& password, int64_t dirID,
                          const std::string& name, int64_t fullSize) override;
  bool uploadStartedFileExists(const std::string& login, const std::string& password,
                               int64_t fileId) override;
  std::string uploadFinishFile(const std::string& login, const std::string& password,
                               int64_t fileId, const std::string& md5) override;
  std::string createUploadSessionKey(const std::string& login, const std::string& password,
                                     int64_t dirID) override;
  int64_t getNewFileDataCenter(const std::string& login, const std::string& password) override;
  std::string pasteFilesDirs(const std::string& login, const std::string& password,
                             int64_t toFolderId, bool makeCopy, const ArrayOf_xsd_long& fileIds,
                             const ArrayOf_xsd_long& dirIds) override;
  ArrayOf_tns1_AccountItem getAllFolders(const std::string& login,
                                         const std::string& password) override;
  int64_t createNewFolder(const std::string& login, const std::string& password, int64_t dirID,
                          const std::string& folderName) override;
  bool creatNewFolder(const std::string& login, const std::string& password, int64_t dirID,
                      const std::string& folderName) override;
  int64_t getCurrentZoroduzoVersion() override;
  bool isAccountBanned(const std::string& login, const std::string& password) override;
  bool isAccountActive(const std::string& login, const std::string& password) override;
  void deleteFile(const std::string& login, const std::string& password, int64_t fileID) override;
  void deleteFolder(const std::string& login, const std::string& password, int64_t dirID) override;
  void renameFile(const std::string& login, const std::string& password, int64_t fileID,
                  const std::string& newName) override;
  void renameFolder(const std::string& login, const std::string& password, int64_t dirID,
                    const std::string& newName) override;

 private:
  class Call;
  std::string interfaceNamespace_;
  std::shared_ptr<SoapTransport> transport_;
};

// A new service proxy for `endpoint` with the proxy settings of `options` as they are now and
// the 60 s time-outs. Does not contact the service.
std::shared_ptr<DesktopApp> CreateServiceProxy(const TUserOptions& options,
                                               const ServiceEndpoint& endpoint);
// The same for the program's build-time endpoint.
std::shared_ptr<DesktopApp> CreateServiceProxy(const TUserOptions& options);

}  // namespace zd
