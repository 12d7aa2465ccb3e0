// ombrel_app.cpp -- ombrel's application object: its texts through the language chain.
#include "text_ids.h"

namespace kendor {

CKendorApp& OmbrelApp() {
  static CKendorApp app(kOmbrelTexts, TextLookup::kLanguageChain);
  return app;
}

}  // namespace kendor
