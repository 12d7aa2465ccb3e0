// kendor_app.h -- the library's application object: its texts and the caller's language.
#pragma once

#include <atomic>
#include <cstdint>

#include "texts.h"

namespace kendor {

// One instance per engine library, created when the library is loaded and handed to every
// run's communicator. The language id is the only state a run leaves behind: every EngineRun
// call sets it, so a library serves one run at a time.
class CKendorApp {
 public:
  CKendorApp(const TextTable& texts, TextLookup lookup) : texts_(texts), lookup_(lookup) {}
  virtual ~CKendorApp() = default;
  CKendorApp(const CKendorApp&) = delete;
  CKendorApp& operator=(const CKendorApp&) = delete;

  // Library start-up hook; nothing to initialise on this platform.
  virtual bool InitInstance() { return true; }

  uint16_t LanguageId() const { return languageId_.load(std::memory_order_relaxed); }
  void SetLanguageId(uint16_t id) { languageId_.store(id, std::memory_order_relaxed); }
  const TextTable& Texts() const { return texts_; }
  // How SendText and friends resolve an id in this library.
  TextLookup DefaultLookup() const { return lookup_; }

 private:
  const TextTable& texts_;
  TextLookup lookup_;
  std::atomic<uint16_t> languageId_{kLangEnglishUS};
};

}  // namespace kendor
