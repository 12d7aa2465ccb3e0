// shared_library.h -- a loaded engine library and typed lookup of its entry points, for hosts.
#pragma once

#include <dlfcn.h>

#include <string>
#include <utility>

namespace kendor {

// Owns one dlopen handle; the library is unloaded when the object goes.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary() { Close(); }
  SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  SharedLibrary& operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library at `path` with every symbol resolved now and kept local. On failure the
  // object stays empty and `error` (when given) receives the loader's reason.
  bool Open(const std::string& path, std::string* error = nullptr) {
    Close();
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr && error != nullptr) {
      const char* reason = ::dlerror();
      *error = reason != nullptr ? reason : "cannot load " + path;
    }
    return handle_ != nullptr;
  }

  void Close() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
  }

  bool IsOpen() const { return handle_ != nullptr; }

  // The entry point `name` as a function pointer of type Fn, or null.
  template <typename Fn>
  Fn Entry(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<Fn>(::dlsym(handle_, name));
  }

 private:
  void* handle_ = nullptr;
};

}  // namespace kendor
