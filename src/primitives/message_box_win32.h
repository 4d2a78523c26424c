// A message box's owner on Win32 (message_box.h).
#pragma once

#include <windows.h>

namespace txt2csv {

struct box_owner {
  HWND window = nullptr;
};

}  // namespace txt2csv
