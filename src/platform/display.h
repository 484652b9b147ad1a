#pragma once

namespace peelmark {

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY on
// Linux), whether or not it answers. Usable before any application object
// exists, and without linking Qt Gui.
bool DisplayNamed();

} // namespace peelmark
