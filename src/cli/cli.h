#pragma once
// The command-line front: a table of commands, each defined in its own cli_*.cpp and
// registered with ZD_CLI_COMMAND. main.cpp parses the global options and dispatches.
//
// Exit codes shared by every command:
//   0  success
//   1  the operation failed (message on stderr)
//   2  usage error
//   3  sign-in refused or needed (no remembered credentials and no terminal to ask)
//   4  the upload process ended with failed entries
//   130 stopped by the user (Ctrl-C)
#include <string>
#include <vector>

namespace zd::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSignIn = 3;
inline constexpr int kExitUploadFailures = 4;
inline constexpr int kExitStopped = 130;

struct CliContext {
  std::string serviceUrl;          // service root (--service), no trailing "/"
  std::vector<std::string> args;   // the arguments after the command name
  std::string endpoint() const;    // serviceUrl + "/servlet/services/DesktopApp"
};

using CliCommandFn = int (*)(CliContext&);

struct CliCommand {
  const char* name;
  const char* usage;  // one line, shown by "zoroduzo-cli help"
  CliCommandFn fn;
};

bool RegisterCliCommand(const CliCommand& c);

// Removes `flag` from `args`; whether it was there.
bool TakeFlag(std::vector<std::string>& args, const std::string& flag);
const std::vector<CliCommand>& CliCommands();

}  // namespace zd::cli

#define ZD_CLI_CONCAT2(a, b) a##b
#define ZD_CLI_CONCAT(a, b) ZD_CLI_CONCAT2(a, b)
#define ZD_CLI_COMMAND(name, usage, fn)                                        \
  static const bool ZD_CLI_CONCAT(zd_cli_registered_, __LINE__) =              \
      ::zd::cli::RegisterCliCommand({name, usage, fn})
