// The DPI of a window on every Windows the program runs on. The per-monitor
// functions (Windows 10 1607 on) are looked up when first needed; without
// them every window is at the system's DPI.
#pragma once

#include <windows.h>

#include "window/main_window.h"

namespace txt2csv {

// The DPI the system was started with, which its stock objects are made for.
int system_dpi();

// The DPI of the monitor the window is on, as far as the window knows it.
int window_dpi(HWND window);

// What the frame adds to a client area, title bar and borders, for a window
// of these styles at `dpi`.
extent frame_size(DWORD style, DWORD extended_style, int dpi);

}  // namespace txt2csv
