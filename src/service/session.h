#pragma once
// Sign-in state of the process: the credentials that almost every service call carries and the
// results of the sign-in checks. One object, created by the program and passed by reference.
// Written by the sign-in sequence; read by any thread afterwards.
#include <atomic>
#include <mutex>
#include <string>

namespace zd {

class SessionState {
 public:
  // UserLogin: the login exactly as typed; UserPassword: its "md5:" form.
  void setCredentials(const std::string& login, const std::string& md5Password) {
    std::lock_guard<std::mutex> lock(mutex_);
    login_ = login;
    password_ = md5Password;
  }
  std::string UserLogin() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return login_;
  }
  std::string UserPassword() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return password_;
  }
  void clear() {
    setCredentials({}, {});
    SignedIn = false;
    UploadAllowed = false;
    AccountActive = true;
  }

  std::atomic<bool> SignedIn{false};
  std::atomic<bool> UploadAllowed{false};
  std::atomic<bool> AccountActive{true};

 private:
  mutable std::mutex mutex_;
  std::string login_;
  std::string password_;
};

}  // namespace zd
