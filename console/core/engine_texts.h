// engine_texts.h -- the engines' numbered message texts as the console knows them: compiled
// from the engines' own text files, looked up by id and language.
#pragma once

#include <cstdint>

#include "repair_job.h"
#include "texts.h"

namespace kendor::console {

const TextTable& EngineTexts(EngineKind engine);

// The language under which the engines file their texts for `asked`: that id when they have
// it, else the language-only id of its primary language (German of Germany, 1031, is filed as
// German, 7), else the lowest id of that primary language; `asked` itself when they have none
// (the engines then write English).
uint16_t EngineLanguageFor(uint16_t asked);

}  // namespace kendor::console
