#pragma once
// The program's licence text, "License.txt": installed into <prefix>/share/zoroduzo next to the
// installed binary's <prefix>/bin, and at the top of the source tree for a build run in place.
#include <string>
#include <vector>

#include "core/event_log.h"
#include "core/ports.h"

namespace zd {

inline constexpr const char* kLicenseFileName = "License.txt";

// The places looked at, in order: <exe dir>/../share/zoroduzo, <exe dir>, `sourceDir`.
std::vector<std::string> LicenseCandidates(const std::string& exePath,
                                           const std::string& sourceDir);
// The first candidate that is a regular file, or "" when there is none.
std::string FindLicenseFile(const std::vector<std::string>& candidates);
// This process's binary (/proc/self/exe), or "" when it cannot be told.
std::string CurrentExecutablePath();

// The Help menu's "License": opens the file with the desktop's handler. When it is missing or
// cannot be opened: "Error while opening License.txt" ("File error", error icon); a failure
// thrown by the shell is also logged as "License1Click: " + message.
bool OpenLicense(Shell& shell, Dialogs& dialogs, EventLog& log,
                 const std::vector<std::string>& candidates);

}  // namespace zd
