/*
 * Implements the DesktopApp operations over SOAP: each method builds a Call from its wire name and
 * an argument list, BuildSoapRequest renders the request, the shared transport exchanges it, and
 * the method reads the one result type it expects from the SoapAnswer. Methods that return nothing
 * only construct the Call, so the exchange and any checks made while building the SoapAnswer still
 * happen. The free functions at the end pick the service address and join a SoapDesktopApp to a
 * CurlSoapTransport built from the user's proxy options.
 */
#include "service/soap_desktop_app.h"

#include "build_config.h"
#include "service/soap_wire.h"

namespace zd {

// One call: the request is built and sent, and the answer parsed and checked, when the call
// is made; the caller then reads the result it expects.
class SoapDesktopApp::Call {
 public:
  // The whole round trip runs in the member initialiser, so any failure in building, sending or
  // reading throws out of the constructor and no Call exists with a half-filled answer.
  Call(SoapDesktopApp& app, const char* operation, std::vector<SoapArg> args)
      : answer_(
            app.transport_->exchange(BuildSoapRequest(app.interfaceNamespace_, operation, args))) {}
  // Lets a temporary be used as Call(...)->longResult(): the temporary lives to the end of the
  // full expression, so the pointer stays valid for that one read.
  SoapAnswer* operator->() { return &answer_; }

 private:
  SoapAnswer answer_;
};

namespace {

// Login and password lead the argument list of every operation that carries them; With appends the
// rest after them.
std::vector<SoapArg> Credentials(const std::string& login, const std::string& password) {
  return {{"login", login}, {"password", password}};
}

// Takes the vector by value, so the temporary from Credentials is moved in and extended in place.
std::vector<SoapArg> With(std::vector<SoapArg> args, std::initializer_list<SoapArg> more) {
  args.insert(args.end(), more);
  return args;
}

}  // namespace

SoapDesktopApp::SoapDesktopApp(std::string interfaceNamespace,
                               std::shared_ptr<SoapTransport> transport)
    : interfaceNamespace_(std::move(interfaceNamespace)), transport_(std::move(transport)) {
  // Runs before any method of this object can send a request, so each Call finds the SOAP
  // libraries set up.
  InitSoapLibraries();
}

int64_t SoapDesktopApp::getFreeSpace(const std::string& login, const std::string& password) {
  return Call(*this, "getFreeSpace", Credentials(login, password))->longResult();
}

ArrayOf_tns1_AccountItem SoapDesktopApp::getItems(const std::string& login,
                                                  const std::string& password, int64_t dirID) {
  // Example: getItems(login, pw, 42) builds the argument list login, password, dirID=42, in that
  // order, and reads a list of AccountItem.
  return Call(*this, "getItems", With(Credentials(login, password), {{"dirID", dirID}}))
      ->accountItemsResult();
}

// Sent with an empty argument list: no credentials go with it.
bool SoapDesktopApp::hasRightUpload() { return Call(*this, "hasRightUpload", {})->boolResult(); }

int64_t SoapDesktopApp::getSpaceLimit(const std::string& login, const std::string& password) {
  return Call(*this, "getSpaceLimit", Credentials(login, password))->longResult();
}

int64_t SoapDesktopApp::getMaxFileSize(const std::string& login, const std::string& password) {
  return Call(*this, "getMaxFileSize", Credentials(login, password))->longResult();
}

void SoapDesktopApp::uploadCancelFile(const std::string& login, const std::string& password,
                                      int64_t fileId) {
  // Returns nothing: constructing the Call is the whole operation, and a failure surfaces as the
  // exception thrown from it.
  Call(*this, "uploadCancelFile", With(Credentials(login, password), {{"fileId", fileId}}));
}

std::string SoapDesktopApp::getUploadFormUrl(int32_t dataCenterID, const std::string& sessionKey) {
  // Carries no login or password, only the data centre id and the session key.
  return Call(*this, "getUploadFormUrl",
              {{"dataCenterID", dataCenterID}, {"sessionKey", sessionKey}})
      ->stringResult();
}

bool SoapDesktopApp::isExistsLoginPassword(const std::string& login, const std::string& password) {
  return Call(*this, "isExistsLoginPassword", Credentials(login, password))->boolResult();
}

int64_t SoapDesktopApp::uploadStartFile(const std::string& login, const std::string& password,
                                        int64_t dirID, const std::string& name, int64_t fullSize) {
  // Five arguments: the two credentials, then dirID, name and fullSize.
  return Call(*this, "uploadStartFile",
              With(Credentials(login, password),
                   {{"dirID", dirID}, {"name", name}, {"fullSize", fullSize}}))
      ->longResult();
}

bool SoapDesktopApp::uploadStartedFileExists(const std::string& login, const std::string& password,
                                             int64_t fileId) {
  return Call(*this, "uploadStartedFileExists",
              With(Credentials(login, password), {{"fileId", fileId}}))
      ->boolResult();
}

std::string SoapDesktopApp::uploadFinishFile(const std::string& login, const std::string& password,
                                             int64_t fileId, const std::string& md5) {
  return Call(*this, "uploadFinishFile",
              With(Credentials(login, password), {{"fileId", fileId}, {"md5", md5}}))
      ->stringResult();
}

std::string SoapDesktopApp::createUploadSessionKey(const std::string& login,
                                                   const std::string& password, int64_t dirID) {
  return Call(*this, "createUploadSessionKey",
              With(Credentials(login, password), {{"dirID", dirID}}))
      ->stringResult();
}

int64_t SoapDesktopApp::getNewFileDataCenter(const std::string& login,
                                             const std::string& password) {
  return Call(*this, "getNewFileDataCenter", Credentials(login, password))->longResult();
}

std::string SoapDesktopApp::pasteFilesDirs(const std::string& login, const std::string& password,
                                           int64_t toFolderId, bool makeCopy,
                                           const ArrayOf_xsd_long& fileIds,
                                           const ArrayOf_xsd_long& dirIds) {
  // Both id lists go as arrays of longs, after the target folder and the makeCopy flag.
  return Call(*this, "pasteFilesDirs",
              With(Credentials(login, password), {{"toFolderId", toFolderId},
                                                  {"makeCopy", makeCopy},
                                                  {"fileIds", fileIds},
                                                  {"dirIds", dirIds}}))
      ->stringResult();
}

ArrayOf_tns1_AccountItem SoapDesktopApp::getAllFolders(const std::string& login,
                                                       const std::string& password) {
  return Call(*this, "getAllFolders", Credentials(login, password))->accountItemsResult();
}

int64_t SoapDesktopApp::createNewFolder(const std::string& login, const std::string& password,
                                        int64_t dirID, const std::string& folderName) {
  return Call(*this, "createNewFolder",
              With(Credentials(login, password), {{"dirID", dirID}, {"folderName", folderName}}))
      ->longResult();
}

// A separate wire operation from createNewFolder with the same arguments; it reads a bool where
// createNewFolder reads a long.
bool SoapDesktopApp::creatNewFolder(const std::string& login, const std::string& password,
                                    int64_t dirID, const std::string& folderName) {
  return Call(*this, "creatNewFolder",
              With(Credentials(login, password), {{"dirID", dirID}, {"folderName", folderName}}))
      ->boolResult();
}

// Sent without credentials, like hasRightUpload.
int64_t SoapDesktopApp::getCurrentZoroduzoVersion() {
  return Call(*this, "getCurrentZoroduzoVersion", {})->longResult();
}

bool SoapDesktopApp::isAccountBanned(const std::string& login, const std::string& password) {
  return Call(*this, "isAccountBanned", Credentials(login, password))->boolResult();
}

bool SoapDesktopApp::isAccountActive(const std::string& login, const std::string& password) {
  return Call(*this, "isAccountActive", Credentials(login, password))->boolResult();
}

void SoapDesktopApp::deleteFile(const std::string& login, const std::string& password,
                                int64_t fileID) {
  Call(*this, "deleteFile", With(Credentials(login, password), {{"fileID", fileID}}));
}

void SoapDesktopApp::deleteFolder(const std::string& login, const std::string& password,
                                  int64_t dirID) {
  Call(*this, "deleteFolder", With(Credentials(login, password), {{"dirID", dirID}}));
}

void SoapDesktopApp::renameFile(const std::string& login, const std::string& password,
                                int64_t fileID, const std::string& newName) {
  Call(*this, "renameFile",
       With(Credentials(login, password), {{"fileID", fileID}, {"newName", newName}}));
}

void SoapDesktopApp::renameFolder(const std::string& login, const std::string& password,
                                  int64_t dirID, const std::string& newName) {
  Call(*this, "renameFolder",
       With(Credentials(login, password), {{"dirID", dirID}, {"newName", newName}}));
}

ServiceEndpoint DefaultServiceEndpoint() { return ServiceEndpointAt(build::kServiceUrl); }

ServiceEndpoint ServiceEndpointAt(const std::string& serviceRoot) {
  std::string root = serviceRoot;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return {root + build::kServicePath, build::kInterfaceNamespace};
}

std::shared_ptr<DesktopApp> CreateServiceProxy(const TUserOptions& options,
                                               const ServiceEndpoint& endpoint) {
  // Only the endpoint and the proxy settings are filled here; the other fields of SoapHttpSettings
  // keep their defaults.
  SoapHttpSettings settings;
  settings.endpoint = endpoint.url;
  ApplyProxyOptions(options, settings);
  // Each call builds a fresh transport and proxy; proxies made here never share a transport.
  return std::make_shared<SoapDesktopApp>(endpoint.interfaceNamespace,
                                          std::make_shared<CurlSoapTransport>(std::move(settings)));
}

// Uses the service address fixed in build_config.
std::shared_ptr<DesktopApp> CreateServiceProxy(const TUserOptions& options) {
  return CreateServiceProxy(options, DefaultServiceEndpoint());
}

}  // namespace zd
