/*
 * Finds DPIs and frame sizes. The user32 per-monitor functions are looked up by name once per
 * process through function-local statics. Without them, the screen DC's DPI and the system-DPI
 * frame, scaled to the asked DPI, are used.
 */
#include "window/dpi_win32.h"

namespace txt2csv {

namespace {

// A function of user32 that older systems lack, or nullptr.
template <typename Function>
Function* user32_function(const char* name) {
  return reinterpret_cast<Function*>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

int system_dpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  // A failed DC or a zero reading falls back to description_dpi.
  return dpi > 0 ? dpi : description_dpi;
}

int window_dpi(HWND window) {
  static const auto get_dpi_for_window =
      user32_function<decltype(GetDpiForWindow)>("GetDpiForWindow");
  const int dpi = get_dpi_for_window ? static_cast<int>(get_dpi_for_window(window)) : 0;
  // If GetDpiForWindow is missing or answers 0, the system DPI is used.
  return dpi > 0 ? dpi : system_dpi();
}

extent frame_size(DWORD style, DWORD extended_style, int dpi) {
  static const auto adjust_for_dpi =
      user32_function<decltype(AdjustWindowRectExForDpi)>("AdjustWindowRectExForDpi");
  RECT frame{};
  // Only the DPI-aware function takes `dpi` itself; if it is missing or fails, the frame is
  // computed below.
  if (adjust_for_dpi &&
      adjust_for_dpi(&frame, style, FALSE, extended_style, static_cast<UINT>(dpi)))
    return {frame.right - frame.left, frame.bottom - frame.top};
  // The system's metrics, which are of its own DPI, taken to `dpi`.
  frame = {};
  AdjustWindowRectEx(&frame, style, FALSE, extended_style);
  const int from = system_dpi();
  return {scaled(frame.right - frame.left, dpi, from), scaled(frame.bottom - frame.top, dpi, from)};
}

}  // namespace txt2csv
