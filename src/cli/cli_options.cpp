// zoroduzo-cli options / log / version: the Options dialog, the log viewer and the version
// check of the desktop program, on a terminal.
#include <clocale>
#include <iostream>
#include <map>

#include "build_config.h"
#include "cli/cli.h"
#include "cli/cli_session.h"
#include "core/file_util.h"
#include "core/log_view.h"
#include "core/options_form.h"
#include "service/soap_desktop_app.h"
#include "service/update_check.h"

namespace zd::cli {
namespace {

// The options by their field names, as the dialog shows them (segment size in KB).
struct FormField {
  const char* name;
  // Each entry sets exactly one of text or flag: text for fields typed as strings, flag for
  // checkboxes.
  std::string OptionsForm::*text = nullptr;
  bool OptionsForm::*flag = nullptr;
};

// The order here is the order in which PrintForm prints and the usage message names the fields.
const FormField kFields[] = {
    {"MaxThreads", &OptionsForm::MaxThreads},
    {"SegmentSize", &OptionsForm::SegmentSize},
    {"LimitUploadSpeed", nullptr, &OptionsForm::LimitUploadSpeed},
    {"UploadSpeedLimit", &OptionsForm::UploadSpeedLimit},
    {"RetryDelay", &OptionsForm::RetryDelay},
    {"RetriesNumber", &OptionsForm::RetriesNumber},
    {"AlwaysRetry", nullptr, &OptionsForm::AlwaysRetry},
    {"UseProxy", nullptr, &OptionsForm::UseProxy},
    {"UseIESettings", nullptr, &OptionsForm::UseIESettings},
    {"ProxyServer", &OptionsForm::ProxyServer},
    {"ProxyPort", &OptionsForm::ProxyPort},
    {"Authenticate", nullptr, &OptionsForm::Authenticate},
    {"ProxyUser", &OptionsForm::ProxyUser},
    {"ProxyPassword", &OptionsForm::ProxyPassword},
};

// Names the field a validation error points at. ProxyPort falls out of the switch to the final
// return, so every enumerator gets a name.
const char* FieldName(OptionsField f) {
  switch (f) {
    case OptionsField::MaxThreads:
      return "MaxThreads";
    case OptionsField::SegmentSize:
      return "SegmentSize";
    case OptionsField::UploadSpeedLimit:
      return "UploadSpeedLimit";
    case OptionsField::RetriesNumber:
      return "RetriesNumber";
    case OptionsField::RetryDelay:
      return "RetryDelay";
    case OptionsField::ProxyPort:
      break;
  }
  return "ProxyPort";
}

// Broader than the call command's true/false parsing: yes/no and on/off are accepted too,
// case-sensitive.
std::optional<bool> ParseFlag(const std::string& v) {
  if (v == "true" || v == "1" || v == "yes" || v == "on") return true;
  if (v == "false" || v == "0" || v == "no" || v == "off") return false;
  return std::nullopt;
}

void PrintForm(const OptionsForm& f) {
  for (const auto& field : kFields) {
    std::cout << field.name << "=";
    if (field.flag) {
      std::cout << (f.*field.flag ? "true" : "false");
    } else if (field.text == &OptionsForm::ProxyPassword) {
      // Eight asterisks whenever a password is set, whatever its length, and nothing when it is
      // empty, so the output hides the length as well.
      std::cout << std::string((f.*field.text).empty() ? 0 : 8, '*');  // not on the screen
    } else {
      std::cout << f.*field.text;
    }
    std::cout << "\n";
  }
}

int CmdOptions(CliContext& ctx) {
  auto env = MakeCliEnv(ctx);
  const OptionsForm shown = FillOptionsForm(env->options, env->log);
  if (ctx.args.empty()) {
    PrintForm(shown);
    return kExitOk;
  }
  // Assignments change a copy; shown keeps the values as they were for the UseIESettings check
  // below.
  OptionsForm form = shown;
  bool serverOrPortSet = false;
  for (const auto& arg : ctx.args) {
    const auto eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const FormField* field = nullptr;
    for (const auto& f : kFields)
      if (name == f.name) field = &f;
    // A word without '=' keeps its whole text as name, so "MaxThreads" alone is still refused
    // here.
    if (eq == std::string::npos || !field) {
      std::cerr << "not an option assignment: " << arg << " (NAME=VALUE; names:";
      for (const auto& f : kFields) std::cerr << " " << f.name;
      std::cerr << ")\n";
      return kExitUsage;
    }
    const std::string value = arg.substr(eq + 1);
    if (field->flag) {
      const auto flag = ParseFlag(value);
      if (!flag) {
        std::cerr << name << " takes true or false, not \"" << value << "\"\n";
        return kExitUsage;
      }
      form.*field->flag = *flag;
    } else {
      // Values are stored as typed, with no check at this point; ValidateOptions checks them once
      // all assignments are in, and a later assignment to the same name wins.
      form.*field->text = value;
      serverOrPortSet |= name == "ProxyServer" || name == "ProxyPort";
    }
  }
  if (form.UseIESettings) {
    // As in the dialog: the server and port fields show the system setting and cannot be typed.
    if (serverOrPortSet) {
      std::cerr << "ProxyServer and ProxyPort come from the system proxy setting while "
                   "UseIESettings is true\n";
      return kExitUsage;
    }
    // The system proxy is read only when UseIESettings is being switched on now; if it was already
    // on, the form already shows the system values.
    if (!shown.UseIESettings) FillSystemProxy(form, env->log);
  }
  if (const auto err = ValidateOptions(form)) {
    std::cerr << kIncorrectIntegerCaption << ": " << err->message << " (" << FieldName(err->field)
              << "=" << form.text(err->field) << ")\n";
    return kExitFailed;
  }
  // The callback replaces the environment's proxy with one built from the new options, pointed at
  // the --service endpoint.
  ApplyOptions(form, env->options, [&] {
    env->proxy.replace(CreateServiceProxy(env->options, ServiceEndpointAt(ctx.serviceUrl)));
  });
  SaveUserOptions(env->options, env->paths.DataFolder, env->paths.OptionsFile, env->log);
  // The expected file content is encoded from the same options, so the read-back compares what was
  // written with what should have been.
  const auto image = EncodeUserOptions(env->options);
  std::string written;
  try {
    // A file that cannot be read is caught and compared as empty.
    written = ReadWholeFile(env->paths.OptionsFile);
  } catch (const std::exception&) {
  }
  if (written != std::string(reinterpret_cast<const char*>(image.data()), image.size())) {
    std::cerr << "The options could not be saved to " << env->paths.OptionsFile
              << " (see zoroduzo-cli log)\n";
    return kExitFailed;
  }
  // Refilled from the stored options, so the output shows what took effect rather than what was
  // typed.
  PrintForm(FillOptionsForm(env->options, env->log));
  return kExitOk;
}

int CmdLog(CliContext& ctx) {
  // The empty locale name takes the time format from the environment.
  std::setlocale(LC_TIME, "");  // the user's date and time formats
  auto env = MakeCliEnv(ctx);
  // --clear is accepted only on its own; any other arguments are a usage error.
  if (ctx.args.size() == 1 && ctx.args[0] == "--clear") {
    env->log.ClearLogFile(false);
    return kExitOk;
  }
  if (!ctx.args.empty()) {
    std::cerr << "usage: zoroduzo-cli log [--clear]\n";
    return kExitUsage;
  }
  std::cout << CopyAllText(LoadLogRows(env->log));
  return kExitOk;
}

int CmdVersion(CliContext& ctx) {
  const bool check = ctx.args.size() == 1 && ctx.args[0] == "--check";
  if (!ctx.args.empty() && !check) {
    std::cerr << "usage: zoroduzo-cli version [--check]\n";
    return kExitUsage;
  }
  // The local version is printed even when the check that follows fails.
  std::cout << "Drennix Zoroduzo " << build::kProgramVersionText << "\n";
  if (!check) return kExitOk;
  // The environment and the service proxy are built only when --check asks for the service.
  auto env = MakeCliEnv(ctx);
  const UpdateCheckReport report = CheckForUpdate(env->proxy, env->log, env->clock);
  // An unanswered check is a failure (exit 1), as distinct from an answer that there is nothing
  // newer.
  if (!report.answered) {
    std::cerr << "The service could not be asked for the newest version (see zoroduzo-cli log)\n";
    return kExitFailed;
  }
  if (report.newer)
    std::cout << "An updated version of Drennix Zoroduzo is now available for download: "
              << build::kWebRoot << kDownloadPagePath << "\n";
  else
    std::cout << kNoUpdateText << "\n";
  return kExitOk;
}

}  // namespace

ZD_CLI_COMMAND("options",
               "options [NAME=VALUE...]              show or set the options (SegmentSize in KB)",
               CmdOptions);
ZD_CLI_COMMAND("log", "log [--clear]                        print (or delete) the event log",
               CmdLog);
ZD_CLI_COMMAND("version",
               "version [--check]                    the program's version; --check "
               "asks the service for a newer one",
               CmdVersion);

}  // namespace zd::cli
