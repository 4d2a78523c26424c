// Builds a window from its description with Win32 controls (create_window and
// show_window of main_window.h), and its keyboard handling.
#pragma once

#include <windows.h>

#include <string>

#include "window/main_window.h"

namespace txt2csv {

// Acts on the key presses meant for one of our windows or its controls that
// the window's keyboard rules claim; true when the message should go no
// further.
bool handle_key_message(const MSG& message);

// The separator box's live text, exactly as the user left it.
std::wstring separator_box_text(HWND main_window);

}  // namespace txt2csv
