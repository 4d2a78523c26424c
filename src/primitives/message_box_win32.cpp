/*
 * Shows a Win32 message box for a UTF-8 message and optional title. It converts both to UTF-16 and
 * maps the pressed button through box_button_number.
 */
#include "primitives/message_box_win32.h"

#include "primitives/code_page_win32.h"
#include "primitives/message_box.h"

namespace txt2csv {

int message_box(std::string_view message, unsigned style, std::optional<std::string_view> title,
                const box_owner* owner) {
  HWND owner_window = owner ? owner->window : nullptr;
  // An owner handle that no longer names a window is dropped, so the box opens with no owner.
  if (owner_window && !IsWindow(owner_window)) owner_window = nullptr;
  std::wstring wide_message = wide_from_utf8(message);
  std::wstring wide_title = wide_from_utf8(title ? *title : default_box_title());
  int button = MessageBoxW(owner_window, wide_message.c_str(), wide_title.c_str(),
                           effective_box_style(style));
  return box_button_number(button);
}

}  // namespace txt2csv
