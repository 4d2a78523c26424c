// Files dropped on a window on Win32 (WM_DROPFILES).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <vector>

namespace txt2csv {

// The files of the drop in its order, as wide paths; one longer than
// MAX_PATH in its extended form (\\?\), in which the file functions take any
// length. Releases the drop.
std::vector<std::filesystem::path> take_dropped_files(HDROP drop);

}  // namespace txt2csv
