// A busy window on Win32 (busy.h): the thread's messages taken without its
// input, the wait cursor, and the progress on the task-bar button.
#pragma once

#include <windows.h>

#include <functional>

struct ITaskbarList3;

namespace txt2csv {

// Takes every message waiting for the thread: sent ones are handled while
// they are looked for, the others dispatched, except keyboard and mouse
// input (client and non-client), which is dropped: it only goes to
// `on_input`, which may find a request to stop in it.
void take_messages_dropping_input(const std::function<void(const MSG&)>& on_input = {});

// What a busy window shows under the pointer.
HCURSOR busy_cursor();

// Sets the pointer as moving it would, when it is over a window of this
// thread: the window under it answers WM_SETCURSOR.
void refresh_pointer();

// The green bar on a window's task-bar button, through the shell's
// ITaskbarList3. Where the system has none, nothing shows.
class taskbar_progress {
 public:
  taskbar_progress() = default;
  taskbar_progress(const taskbar_progress&) = delete;
  taskbar_progress& operator=(const taskbar_progress&) = delete;
  ~taskbar_progress() { clear(); }

  void show(HWND window, int percent);
  // The button as it was.
  void clear();

 private:
  HWND window_ = nullptr;
  ITaskbarList3* taskbar_ = nullptr;
  bool com_started_ = false;
  bool tried_ = false;
};

}  // namespace txt2csv
