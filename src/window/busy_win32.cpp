/*
 * Win32 side of a busy window. It pumps the thread's messages, dispatching everything but keyboard
 * and mouse input. It gives the wait cursor and makes the window under the pointer set it again.
 * Its taskbar progress starts COM and the taskbar list only on the first show, and clear tears
 * both down.
 */
#include "window/busy_win32.h"

#include <objbase.h>
#include <shobjidl.h>

namespace txt2csv {

namespace {

bool is_input(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) ||
         (message >= WM_NCMOUSEHOVER && message <= WM_MOUSELEAVE);
}

LPARAM point_parameter(POINT point) {
  // Each coordinate keeps its low 16 bits, so a negative one left of or above the primary monitor
  // is packed as mouse messages pack it.
  return MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y));
}

}  // namespace

void take_messages_dropping_input(const std::function<void(const MSG&)>& on_input) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // It is the message loop's, once the routine is over.
      PostQuitMessage(static_cast<int>(message.wParam));
      // Returning leaves any messages after the quit in the queue.
      return;
    }
    if (!is_input(message.message))
      DispatchMessageW(&message);
    else if (on_input)
      on_input(message);
  }
}

HCURSOR busy_cursor() { return LoadCursorW(nullptr, IDC_WAIT); }

void refresh_pointer() {
  POINT at;
  if (!GetCursorPos(&at)) return;
  const HWND under = WindowFromPoint(at);
  // A window of another thread or process gets no message.
  if (under == nullptr || GetWindowThreadProcessId(under, nullptr) != GetCurrentThreadId()) return;
  const auto hit = static_cast<WORD>(SendMessageW(under, WM_NCHITTEST, 0, point_parameter(at)));
  // The hit-test code goes in the low word and the triggering mouse message in the high word, as
  // on a real move.
  SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(hit, WM_MOUSEMOVE));
}

void taskbar_progress::show(HWND window, int percent) {
  if (!tried_) {
    // Only once a routine has run long: most never pay for COM.
    tried_ = true;
    window_ = window;
    // Success, including S_FALSE when COM was already started, must be matched by a
    // CoUninitialize, which clear makes only then.
    com_started_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    void* taskbar = nullptr;
    if (com_started_ && SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr,
                                                   CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                                   &taskbar))) {
      taskbar_ = static_cast<ITaskbarList3*>(taskbar);
      // On a failed init the object is released, and show then does nothing.
      if (FAILED(taskbar_->HrInit())) {
        taskbar_->Release();
        taskbar_ = nullptr;
      }
    }
  }
  if (taskbar_ != nullptr)
    taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(percent), 100);
}

void taskbar_progress::clear() {
  if (taskbar_ != nullptr) {
    taskbar_->SetProgressState(window_, TBPF_NOPROGRESS);
    taskbar_->Release();
    taskbar_ = nullptr;
  }
  if (com_started_) CoUninitialize();
  com_started_ = false;
  // Cleared so the next show starts COM again.
  tried_ = false;
  window_ = nullptr;
}

}  // namespace txt2csv
