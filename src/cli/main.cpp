// zoroduzo-cli: the engine without a window.
//   zoroduzo-cli [--service URL] COMMAND [ARGS...]
#include <algorithm>
#include <cstring>
#include <iostream>

#include "build_config.h"
#include "cli/cli.h"

namespace zd::cli {

std::string CliContext::endpoint() const { return serviceUrl + build::kServicePath; }

// Removes only the first occurrence of flag; a flag given twice leaves one copy in args.
bool TakeFlag(std::vector<std::string>& args, const std::string& flag) {
  auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

// A function-local static is built on first use, so it is ready whenever the first registration
// runs, whatever the order of static initialisation.
static std::vector<CliCommand>& Registry() {
  static std::vector<CliCommand> commands;
  return commands;
}

// Always returns true and does not check for duplicate names; main runs the first entry whose name
// matches.
bool RegisterCliCommand(const CliCommand& c) {
  Registry().push_back(c);
  return true;
}

const std::vector<CliCommand>& CliCommands() { return Registry(); }

static void PrintUsage(std::ostream& out) {
  out << "usage: zoroduzo-cli [--service URL] COMMAND [ARGS...]\n\ncommands:\n";
  for (const auto& c : CliCommands()) out << "  " << c.usage << "\n";
  out << "\nexit codes: 0 success, 1 failed, 2 usage error, 3 sign-in refused or needed,\n"
         "            4 upload ended with failed entries, 130 stopped (Ctrl-C)\n";
}

}  // namespace zd::cli

int main(int argc, char** argv) {
  using namespace zd::cli;
  CliContext ctx;
  ctx.serviceUrl = zd::build::kServiceUrl;
  // Only leading --service options are read here; the first other argument ends the loop and
  // becomes the command name. A bare "--service" as the last argument is not taken as an option
  // and ends up as an unknown command.
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--service" && i + 1 < argc) {
      ctx.serviceUrl = argv[++i];
    } else if (a.rfind("--service=", 0) == 0) {
      // Skips the 10 characters of "--service=".
      ctx.serviceUrl = a.substr(10);
    } else {
      break;
    }
  }
  while (!ctx.serviceUrl.empty() && ctx.serviceUrl.back() == '/') ctx.serviceUrl.pop_back();
  // With no command the usage goes to stderr with the usage exit code; "help" and "--help" print
  // it to stdout and succeed.
  if (i >= argc || std::strcmp(argv[i], "help") == 0 || std::strcmp(argv[i], "--help") == 0) {
    PrintUsage(i >= argc ? std::cerr : std::cout);
    return i >= argc ? kExitUsage : kExitOk;
  }
  std::string name = argv[i++];
  for (; i < argc; ++i) ctx.args.emplace_back(argv[i]);
  // An exception thrown by a command is printed and becomes kExitFailed.
  for (const auto& c : CliCommands()) {
    if (name == c.name) {
      try {
        return c.fn(ctx);
      } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return kExitFailed;
      }
    }
  }
  std::cerr << "unknown command: " << name << "\n";
  PrintUsage(std::cerr);
  return kExitUsage;
}
