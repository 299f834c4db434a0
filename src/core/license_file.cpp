/*
 * Finds License.txt among candidate paths built from the executable's folder and a source folder.
 * It opens the first regular file found through the shell port and shows an error dialog when none
 * exists or opening fails.
 */
#include "core/license_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace zd {

static std::string DirOf(const std::string& path) {
  const auto slash = path.rfind('/');
  // A path without a slash lies in the current folder; "/zd" gives "/" rather than "".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> LicenseCandidates(const std::string& exePath,
                                           const std::string& sourceDir) {
  std::vector<std::string> out;
  if (!exePath.empty()) {
    const std::string dir = DirOf(exePath);
    out.push_back(dir + "/../share/zoroduzo/" + kLicenseFileName);
    out.push_back(dir + "/" + kLicenseFileName);
  }
  if (!sourceDir.empty()) out.push_back(sourceDir + "/" + kLicenseFileName);
  return out;
}

std::string FindLicenseFile(const std::vector<std::string>& candidates) {
  for (const auto& c : candidates) {
    struct stat st;
    if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      char real[PATH_MAX];
      // realpath turns "bin/../share/..." into an absolute path; if it fails, the candidate is
      // returned as it stands.
      return ::realpath(c.c_str(), real) ? std::string(real) : c;
    }
  }
  return {};
}

std::string CurrentExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from exactly n bytes.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

bool OpenLicense(Shell& shell, Dialogs& dialogs, EventLog& log,
                 const std::vector<std::string>& candidates) {
  bool opened = false;
  const std::string file = FindLicenseFile(candidates);
  if (!file.empty()) {
    try {
      opened = shell.open(file);
    } catch (const std::exception& e) {
      log.AddToLog(std::string("License1Click: ") + e.what());
    }
  }
  if (!opened)
    dialogs.show("File error", "Error while opening License.txt", DialogIcon::Error,
                 DialogButtons::Ok);
  return opened;
}

}  // namespace zd
