/*
 * Builds the program's file locations from the XDG data location. It joins parts with exactly one
 * '/', and turns a login into a folder name that stays inside DataFolder. SetUserPaths needs
 * DataFolder from MakeAppPaths first.
 */
#include "core/paths.h"

#include <cstdlib>

#include "core/file_util.h"

namespace zd {

static std::string WithDelimiter(const std::string& folder) {
  // A folder that already ends in '/' is not given a second one. An empty folder becomes "/".
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + "/";
}

std::string GetAppDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are invalid by the XDG rules and ignored.
  if (xdg && xdg[0] == '/') {
    std::string s = xdg;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  const char* home = std::getenv("HOME");
  // An unset HOME gives "/.local/share".
  std::string h = home ? home : "";
  while (!h.empty() && h.back() == '/') h.pop_back();
  return h + "/.local/share";
}

AppPaths MakeAppPaths(const std::string& appDataFolder) {
  AppPaths p;
  p.DataFolder = WithDelimiter(appDataFolder) + "Drennix Zoroduzo";
  p.OptionsFile = WithDelimiter(p.DataFolder) + "default.dat";
  p.LogFile = WithDelimiter(p.DataFolder) + "errors.log";
  return p;
}

static bool IsSafeComponent(const std::string& login) {
  // Names starting with '~' are refused here because the encoded form starts with '~'.
  if (login.empty() || login == "." || login == ".." || login[0] == '~') return false;
  for (char c : login)
    if (c == '/' || c == '\0') return false;
  return true;
}

// Example: "a/b" gives "~a%2Fb"; "~x" gives "~%7Ex", because '~' is not among the kept bytes.
std::string UserFolderName(const std::string& login) {
  if (IsSafeComponent(login)) return login;
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "~";
  for (unsigned char c : login) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '_' || c == '@' || c == '+' || c == '-';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // "~." and "~.." cannot occur: a login of "." or ".." keeps its dots but gains the "~".
  return out;
}

void SetUserPaths(AppPaths& paths, const std::string& UserLogin) {
  paths.UserFolder = WithDelimiter(paths.DataFolder) + UserFolderName(UserLogin);
  paths.ResumeSessionsFile = WithDelimiter(paths.UserFolder) + "uploadSessions.ruf";
  paths.UploadListFile = WithDelimiter(paths.UserFolder) + "uploadList.str";
  paths.IncompletedFolder = WithDelimiter(paths.UserFolder) + "incompleted";
  // The data folder is created first because the user folder lies inside it; both results are
  // ignored.
  CreateDataFolder(paths.DataFolder);
  CreateDir(paths.UserFolder);
}

}  // namespace zd
