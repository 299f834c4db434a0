#pragma once
// Where the program keeps its files.
//   DataFolder          $XDG_DATA_HOME (else ~/.local/share) + "/Drennix Zoroduzo"
//   OptionsFile         DataFolder/default.dat
//   LogFile             DataFolder/errors.log
//   UserFolder          DataFolder/<login as one safe path component>
//   ResumeSessionsFile  UserFolder/uploadSessions.ruf
//   UploadListFile      UserFolder/uploadList.str
//   IncompletedFolder   UserFolder/incompleted
#include <string>

namespace zd {

struct AppPaths {
  std::string DataFolder;
  std::string OptionsFile;
  std::string LogFile;
  std::string UserFolder;
  std::string ResumeSessionsFile;
  std::string UploadListFile;
  std::string IncompletedFolder;
};

// The per-user application-data location ($XDG_DATA_HOME, else $HOME/.local/share), no
// trailing delimiter.
std::string GetAppDataFolder();

// Fills DataFolder, OptionsFile and LogFile from the application-data location.
AppPaths MakeAppPaths(const std::string& appDataFolder);

// The folder name for a login. A login that is one safe path component (not empty, not "."
// or "..", no "/" and no NUL) is used exactly as typed. Any other login is mapped reversibly
// to "~" + percent-encoding of every byte outside [A-Za-z0-9._@+-], so two logins never
// share a folder and the result never leaves DataFolder. A safe login never starts with "~"
// being mapped: a login that itself starts with "~" is encoded too, keeping the map one-to-one.
std::string UserFolderName(const std::string& login);

// Forms the four per-user paths from DataFolder and the login, then creates DataFolder and
// UserFolder when missing. Creation failures are not reported.
void SetUserPaths(AppPaths& paths, const std::string& UserLogin);

}  // namespace zd
