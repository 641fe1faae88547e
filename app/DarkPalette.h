#pragma once

#include <QPalette>

namespace vastrel::app {

// A complete dark palette for the Fusion style: dark window, button and list
// backgrounds, light text, a blue selection, and disabled (faded) colours that
// stay readable on the dark backgrounds. Every role is set in every colour
// group, so nothing of a light palette shows through.
QPalette darkPalette();

} // namespace vastrel::app
