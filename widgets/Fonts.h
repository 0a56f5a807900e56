#pragma once

namespace ui {

// The screens name Tahoma and Courier New. Where the system lacks them, their
// metric twins stand in, so that every caption keeps the width it was laid
// out for: Wine's Tahoma (Debian: fonts-wine, kept out of the system's font
// folders, so it is loaded for this program only) and Liberation Mono for
// Courier New (fonts-liberation2). Call once, after the application object
// exists. Returns true when a Tahoma is available.
bool installFonts();

} // namespace ui
