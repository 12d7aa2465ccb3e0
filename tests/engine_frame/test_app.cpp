// The application object of the frame's test program.
#include "test_app.h"

namespace kendor {

extern const TextTable kTestTexts;

CKendorApp& TestApp() {
  static CKendorApp app(kTestTexts, TextLookup::kLanguageChain);
  return app;
}

const TextTable& TestTexts() { return kTestTexts; }

}  // namespace kendor
