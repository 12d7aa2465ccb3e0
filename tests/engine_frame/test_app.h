// Shared pieces of the frame's test program.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "kendor_app.h"

namespace kendor {

const TextTable& TestTexts();
// The frame test program's application object, over TestTexts().
CKendorApp& TestApp();

// Sets (or clears) an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace kendor
