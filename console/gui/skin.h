// skin.h -- the window's look as a Qt style sheet.
#pragma once

class QWidget;

namespace kendor::gui {

// Applies the console's style sheet to `window`. Colours come from the palette (palette(...)),
// so the window follows the desktop's light or dark theme; sizes are in font-relative units or
// points, which follow the screen's scale.
void ApplySkin(QWidget& window);

}  // namespace kendor::gui
