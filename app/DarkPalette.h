#pragma once

#include <QPalette>

namespace vastrel::app {

// A complete dark palette for the Fusion style: dark window, button and list
// backgrounds, light text, a blue selection, and disabled (faded) colours that
// stay readable on the dark backgrounds. Every role is set in every colour
// group, so nothing of a light palette shows through.
QPalette darkPalette();

// Whether `palette` draws light text on dark backgrounds: its window colour is
// darker than its window text. Decides by the active colour group.
bool isDark(const QPalette &palette);

} // namespace vastrel::app
