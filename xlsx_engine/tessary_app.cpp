// tessary_app.cpp -- tessary's application object: its texts through the language chain.
#include "text_ids.h"

namespace kendor {

CKendorApp& TessaryApp() {
  static CKendorApp app(kTessaryTexts, TextLookup::kLanguageChain);
  return app;
}

}  // namespace kendor
