// engine_texts.cpp -- the engines' text tables and the languages they are filed under.
#include "engine_texts.h"

namespace kendor {
// Generated from xlsx_engine/texts.tsv and xls_engine/texts.tsv.
extern const TextTable kTessaryLogTexts;
extern const TextTable kOmbrelLogTexts;
}  // namespace kendor

namespace kendor::console {

const TextTable& EngineTexts(EngineKind engine) {
  return engine == EngineKind::kTessary ? kTessaryLogTexts : kOmbrelLogTexts;
}

uint16_t EngineLanguageFor(uint16_t asked) {
  // Both engines carry the same languages; tessary's table answers for them.
  const TextTable& texts = EngineTexts(EngineKind::kTessary);
  if (texts.HasLanguage(asked)) return asked;
  const uint16_t primary = PrimaryLanguage(asked);
  if (texts.HasLanguage(primary)) return primary;
  uint16_t found = 0;
  texts.ForEachLanguage([&](uint16_t language) {
    if (found == 0 && PrimaryLanguage(language) == primary) found = language;
  });
  return found != 0 ? found : asked;
}

}  // namespace kendor::console
