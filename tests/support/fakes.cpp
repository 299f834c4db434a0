/*
 * Implements the fakes declared in fakes.h. The clock's time moves only when a test advances it or
 * when something sleeps. The dialogs and shell record each call, a UI thread runs steps inline,
 * and there are a temporary folder and file helpers. Each recording fake guards its lists with its
 * own mutex and returns copies.
 */
#include "support/fakes.h"

#include <unistd.h>

#include "core/event_log.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zd::test {

std::chrono::system_clock::time_point FakeClock::now() {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

int64_t FakeClock::monotonicMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mono_;
}

// Records the sleep and moves both clocks by its length: starting from monotonic 1'000'000, a 1500
// ms sleep gives 1'001'500 and adds 1500 to `sleeps_`.
bool FakeClock::sleep(std::chrono::milliseconds ms, CancelToken* token) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sleeps_.push_back(ms.count());
    now_ += ms;
    mono_ += ms.count();
  }
  // Let other threads run so that polling loops make progress.
  std::this_thread::yield();
  // Cancellation is checked only after time has moved, so a cancelled sleep still advances the
  // clock and returns false.
  return !(token && token->cancelled());
}

// Moves both clocks without recording a sleep.
void FakeClock::advance(std::chrono::milliseconds ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ += ms;
  mono_ += ms.count();
}

std::vector<int64_t> FakeClock::sleeps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sleeps_;
}

// Moves only the wall time; the monotonic count, and so any measured elapsed time, is unchanged.
void FakeClock::setNow(std::chrono::system_clock::time_point t) {
  std::lock_guard<std::mutex> lock(mutex_);
  now_ = t;
}

// The box is recorded even when an answer is queued. Queued answers are used in order, and without
// one YesNo boxes get Yes and all others get Ok.
DialogResult RecordingDialogs::show(const std::string& caption, const std::string& text,
                                    DialogIcon icon, DialogButtons buttons) {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_.push_back({caption, text, icon, buttons});
  if (!answers_.empty()) {
    DialogResult r = answers_.front();
    answers_.pop_front();
    return r;
  }
  return buttons == DialogButtons::YesNo ? DialogResult::Yes : DialogResult::Ok;
}

// Only records the caption; no shown box is removed.
void RecordingDialogs::closeByCaption(const std::string& caption) {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_.push_back(caption);
}

void RecordingDialogs::answer(DialogResult r) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(r);
}

std::vector<ShownDialog> RecordingDialogs::shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

std::vector<std::string> RecordingDialogs::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

// The target is recorded even when `fail` is set, and the call then returns false.
bool RecordingShell::open(const std::string& target) {
  std::lock_guard<std::mutex> lock(mutex_);
  opened_.push_back(target);
  return !fail.load();
}

std::vector<std::string> RecordingShell::opened() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_;
}

// The recursive mutex lets a step call `runSync` or `post` again on the same thread without
// deadlock.
void InlineUiThread::runSync(std::function<void()> fn) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  fn();
}

// Runs the step at once, before returning, rather than later.
void InlineUiThread::post(std::function<void()> fn) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  fn();
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zdtest-XXXXXX").string();
  // `mkdtemp` replaces the X characters with a unique suffix and creates the folder for the owner
  // only.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Errors go to `ec`, so the destructor never throws.
  std::error_code ec;
  // Restore permissions that a test may have taken away, then remove.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// Only builds the paths; nothing is created on disk.
AppPaths DataFolderPaths(const std::string& dataDir) {
  AppPaths paths;
  paths.DataFolder = dataDir;
  paths.OptionsFile = dataDir + "/default.dat";
  paths.LogFile = dataDir + "/errors.log";
  paths.UserFolder = dataDir + "/user";
  paths.UploadListFile = paths.UserFolder + "/uploadList.str";
  paths.ResumeSessionsFile = paths.UserFolder + "/uploadSessions.ruf";
  paths.IncompletedFolder = paths.UserFolder + "/incompleted";
  return paths;
}

TUserOptions RememberSignIn(const AppPaths& paths, const std::string& login,
                            const std::string& password) {
  // Creates the data folder first so that saving the options has somewhere to write.
  std::filesystem::create_directories(paths.DataFolder);
  TUserOptions o = DefaultUserOptions();
  o.RememberMe = true;
  o.SavedLogin = login;
  o.SavedPassword = password;
  EventLog log;
  SaveUserOptions(o, paths.DataFolder, paths.OptionsFile, log);
  return o;
}

// Truncates any existing file and throws when writing fails.
void WriteFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

// A missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace zd::test
