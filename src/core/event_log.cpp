#include "core/event_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "core/bytes.h"
#include "core/day_time.h"
#include "core/file_util.h"

namespace zd {

std::array<unsigned char, kLogRecordSize> EncodeLogRecord(const TLogRecord& r) {
  std::array<unsigned char, kLogRecordSize> out{};
  bytes::PutDouble(out.data(), r.LogDate);
  bytes::PutShortString(out.data() + 8, 255, r.LogText);
  return out;
}

TLogRecord DecodeLogRecord(const unsigned char* p) {
  TLogRecord r;
  r.LogDate = bytes::GetDouble(p);
  r.LogText = bytes::GetShortString(p + 8, 255);
  return r;
}

EventLog::EventLog(std::string logFile, Clock* clock) : logFile_(std::move(logFile)), clock_(clock) {}

void EventLog::setLogFile(const std::string& logFile) {
  std::lock_guard<std::mutex> lock(mutex_);
  logFile_ = logFile;
}

std::string EventLog::logFile() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logFile_;
}

void EventLog::AddToLog(const std::string& text) noexcept {
  try {
    TLogRecord rec;
    rec.LogDate = ToDayTime(clock_ ? clock_->now() : std::chrono::system_clock::now());
    rec.LogText = text.substr(0, 255);
    auto image = EncodeLogRecord(rec);

    // One writer at a time within the process (mutex) and across processes of the same user
    // (exclusive lock on the file), so records never interleave.
    std::lock_guard<std::mutex> lock(mutex_);
    if (logFile_.empty()) return;
    int fd = ::open(logFile_.c_str(), O_RDWR | O_CREAT | kOwnFileFlags, kOwnFileMode);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX) == 0) {
      struct stat st;
      if (::fstat(fd, &st) == 0) {
        // A trailing partial record is not a record: the new one goes over it.
        off_t pos = st.st_size - st.st_size % static_cast<off_t>(kLogRecordSize);
        size_t done = 0;
        while (done < image.size()) {
          ssize_t w = ::pwrite(fd, image.data() + done, image.size() - done,
                               pos + static_cast<off_t>(done));
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) break;
          done += static_cast<size_t>(w);
        }
        if (done != image.size()) {
          // A short write (full disk) must not leave a torn record behind.
          [[maybe_unused]] int rc = ::ftruncate(fd, pos);
        }
      }
      ::flock(fd, LOCK_UN);
    }
    ::close(fd);
  } catch (...) {
    // The entry is lost; logging never fails its caller.
  }
}

void EventLog::ClearLogFile(bool OnlyIfOld) {
  std::string path = logFile();
  if (path.empty() || !FileExists(path)) return;
  try {
    if (!OnlyIfOld) {
      if (::unlink(path.c_str()) != 0) throw std::runtime_error(LastErrorMessage());
      return;
    }
    std::string head;
    {
      int fd = ::open(path.c_str(), O_RDONLY | kOwnFileFlags);
      if (fd < 0) throw std::runtime_error(LastErrorMessage());
      head.resize(kLogRecordSize);
      ssize_t r = ::pread(fd, head.data(), kLogRecordSize, 0);
      ::close(fd);
      if (r < 0) throw std::runtime_error(LastErrorMessage());
      if (r < static_cast<ssize_t>(kLogRecordSize)) throw std::runtime_error("Read beyond end of file");
    }
    TLogRecord first = DecodeLogRecord(reinterpret_cast<const unsigned char*>(head.data()));
    double today = ToDayTime(clock_ ? clock_->now() : std::chrono::system_clock::now());
    if (DayOfDayTime(first.LogDate) < DayOfDayTime(today)) {
      if (::unlink(path.c_str()) != 0) throw std::runtime_error(LastErrorMessage());
    }
  } catch (const std::exception& e) {
    AddToLog(std::string("ClearLogFile: ") + e.what());
  }
}

std::vector<TLogRecord> EventLog::ReadAll() const {
  // The log is cleared every day; a file beyond the limit is no log this program wrote.
  std::string data = ReadWholeFile(logFile(), kMaxLogBytes);
  std::vector<TLogRecord> out;
  out.reserve(data.size() / kLogRecordSize);
  for (size_t off = 0; off + kLogRecordSize <= data.size(); off += kLogRecordSize)
    out.push_back(DecodeLogRecord(reinterpret_cast<const unsigned char*>(data.data() + off)));
  return out;
}

}  // namespace zd
