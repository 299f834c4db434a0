#pragma once
// Recording fakes of the platform ports, and a temporary folder, for engine tests.
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/options.h"
#include "core/paths.h"
#include "core/ports.h"

namespace zd::test {

// A clock whose sleeps return at once and advance its time. Thread-safe.
class FakeClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override;
  int64_t monotonicMs() override;
  bool sleep(std::chrono::milliseconds ms, CancelToken* token = nullptr) override;
  void advance(std::chrono::milliseconds ms);
  std::vector<int64_t> sleeps() const;  // every requested sleep, in ms
  void setNow(std::chrono::system_clock::time_point t);

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
  int64_t mono_ = 1'000'000;
  std::vector<int64_t> sleeps_;
};

struct ShownDialog {
  std::string caption, text;
  DialogIcon icon;
  DialogButtons buttons;
};

// Records every box and answers from a queue of scripted results (default: Ok / Yes).
class RecordingDialogs final : public Dialogs {
 public:
  DialogResult show(const std::string& caption, const std::string& text, DialogIcon icon,
                    DialogButtons buttons) override;
  void closeByCaption(const std::string& caption) override;
  void answer(DialogResult r);  // queue the next answer
  std::vector<ShownDialog> shown() const;
  std::vector<std::string> closed() const;

 private:
  mutable std::mutex mutex_;
  std::deque<DialogResult> answers_;
  std::vector<ShownDialog> shown_;
  std::vector<std::string> closed_;
};

class RecordingShell final : public Shell {
 public:
  bool open(const std::string& target) override;
  std::vector<std::string> opened() const;
  std::atomic<bool> fail{false};

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

// Runs handed-over steps on the calling thread, serialised by a mutex.
class InlineUiThread final : public UiThread {
 public:
  void runSync(std::function<void()> fn) override;
  void post(std::function<void()> fn) override;
  bool isUiThread() const override { return true; }

 private:
  std::recursive_mutex mutex_;
};

// A fresh folder under the system temp dir, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The program's files in `dataDir`, the per-user ones in dataDir/user (no login in the path, so
// that tests can name them). Creates nothing.
AppPaths DataFolderPaths(const std::string& dataDir);

// Saves default options with a remembered sign-in into the options file of `paths`, as
// "zoroduzo-cli login --remember" leaves them; returns the options. `password` is the "md5:" form.
TUserOptions RememberSignIn(const AppPaths& paths, const std::string& login,
                            const std::string& password);

// Writes `data` to `path`, creating parent folders.
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);

}  // namespace zd::test
