// pallis_app.cpp -- pallis's application object: its texts, always read through the platform
// default, and no language of its own.
#include "kendor_app.h"

namespace kendor {

extern const TextTable kPallisTexts;

CKendorApp& TheApp() {
  static CKendorApp app(kPallisTexts, TextLookup::kPlatformDefault);
  return app;
}

}  // namespace kendor
