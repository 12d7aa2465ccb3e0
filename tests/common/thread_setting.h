// thread_setting.h -- KENDOR_THREADS set for the life of a test object, then put back.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kendor::test {

class ThreadSetting {
 public:
  // Null unsets it.
  explicit ThreadSetting(const char* value) {
    if (const char* old = std::getenv("KENDOR_THREADS")) old_ = old;
    Put(value);
  }
  ~ThreadSetting() { Put(old_ ? old_->c_str() : nullptr); }
  ThreadSetting(const ThreadSetting&) = delete;
  ThreadSetting& operator=(const ThreadSetting&) = delete;

 private:
  static void Put(const char* value) {
    if (value != nullptr) {
      ::setenv("KENDOR_THREADS", value, 1);
    } else {
      ::unsetenv("KENDOR_THREADS");
    }
  }

  std::optional<std::string> old_;
};

}  // namespace kendor::test
