// The application object of the tessary test program: the library's own texts.
#include "kendor_app.h"

namespace kendor {

extern const TextTable kTessaryTexts;

CKendorApp& TheApp() {
  static CKendorApp app(kTessaryTexts, TextLookup::kLanguageChain);
  return app;
}

}  // namespace kendor
