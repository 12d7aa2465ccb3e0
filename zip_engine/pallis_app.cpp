// pallis_app.cpp -- pallis's application object: its texts, always read through the platform
// default, and no language of its own.
#include "text_ids.h"

namespace kendor {

CKendorApp& PallisApp() {
  static CKendorApp app(kPallisTexts, TextLookup::kPlatformDefault);
  return app;
}

}  // namespace kendor
