// control_texts.h -- a window's captions and hints from the catalog, found by control name, so
// that a language switch re-applies them all.
#pragma once

#include <span>

#include "catalog.h"

class QWidget;

namespace kendor::gui {

// A control of a window and the catalog text it shows.
struct ControlText {
  const char* name;  // the control's object name
  const char* section;
  const char* key;
};

// The caption of each named label or button (check boxes included).
void ApplyCaptions(QWidget& window, std::span<const ControlText> captions,
                   const console::Catalog& catalog);
// The pop-up hint of each named control.
void ApplyHints(QWidget& window, std::span<const ControlText> hints,
                const console::Catalog& catalog);

}  // namespace kendor::gui
