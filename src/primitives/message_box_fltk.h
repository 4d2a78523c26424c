// A message box's owner on FLTK (message_box.h).
#pragma once

#include <FL/Fl_Window.H>

namespace txt2csv {

struct box_owner {
  Fl_Window* window = nullptr;
};

}  // namespace txt2csv
