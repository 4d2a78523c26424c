// window_probe: looks at txt2csv's windows from outside, through Win32, for
// the end-to-end tests. Prints JSON (UTF-8) on standard output. Arguments are
// ASCII: Wine turns a command line into wide text by the host's locale.
//
//   window_probe windows IMAGE COUNT TIMEOUT_MS
//       waits until COUNT visible main windows of processes named IMAGE are up
//       (COUNT 0: until none is left) and lists them
//   window_probe describe HWND       the window, its controls, focus and caret
//   window_probe send HWND CONTROL_ID MESSAGE WPARAM LPARAM
//       sends a message to a control and prints the answer
//   window_probe text HWND CONTROL_ID         a control's text
//   window_probe set-text HWND CONTROL_ID UTF16_HEX
//       sets a control's text, given as hexadecimal UTF-16 code units
//       ("FF0C" is a full-width comma)
//   window_probe message-box IMAGE TIMEOUT_MS [press]
//       waits for a message box of a process named IMAGE, prints it and
//       with "press" presses its first button and waits until it is gone
//   window_probe hung HWND DURATION_MS
//       asks every 100 ms for DURATION_MS whether the system takes the
//       window for hung (IsHungAppWindow) and counts the answers
//   window_probe cover LEFT TOP RIGHT BOTTOM DURATION_MS [wait]
//       puts a magenta window over that part of the screen for DURATION_MS,
//       in front of every other, without activating it; with "wait" the
//       pointer over it is the system's busy pointer
//   window_probe wait-event NAME TIMEOUT_MS    waits until a named event is set
//   window_probe set-event NAME
//   window_probe resources EXE       the icon, version block and manifest
//   window_probe font DPI
//       the default user-interface font made for DPI: its height and its
//       line's (the stock font is made for the system's DPI)
//   window_probe dpi-change HWND DPI
//       tells the window that it has moved to a monitor of DPI, as the system
//       does: asks it for its size there (WM_GETDPISCALEDSIZE) and suggests
//       a rectangle of that size at its place (WM_DPICHANGED)
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr wchar_t main_window_class[] = L"txt2csv_window";

// Converts in two calls: the first, with no buffer, asks for the byte count and the second fills a
// string of exactly that size. An empty view returns early because the conversion call does not
// accept a length of 0.
std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::string quoted(std::wstring_view text) {
  std::string out = "\"";
  // Iterating as unsigned char keeps bytes from 0x80 up from comparing as negative, and so below
  // 0x20, which would escape every byte of non-ASCII text.
  for (unsigned char c : utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string number(long long value) { return std::to_string(value); }

std::string rect_json(const RECT& r) {
  return "[" + number(r.left) + "," + number(r.top) + "," + number(r.right) + "," +
         number(r.bottom) + "]";
}

// Printed as a plain decimal integer, the form handle_argument reads back, so a handle printed by
// one command can be passed to the next.
std::string handle_json(HWND window) {
  return number(static_cast<long long>(reinterpret_cast<UINT_PTR>(window)));
}

std::wstring window_text(HWND window) {
  // WM_GETTEXT reaches another process's window; GetWindowText may not.
  const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  // One more than the length, because WM_GETTEXT's buffer size counts the terminating NUL. The
  // copied count excludes it, so the resize drops it.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const auto copied =
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied));
  return text;
}

std::wstring class_name(HWND window) {
  wchar_t name[256] = {};
  // Names longer than 255 characters are cut, which would make the exact comparisons elsewhere
  // fail.
  GetClassNameW(window, name, 256);
  return name;
}

// An empty result means the process could not be opened, and same_name then matches it only
// against an empty image. When the path has no separator, find_last_of gives npos, the +1 wraps to
// 0, and the whole path is kept.
std::wstring image_name(DWORD process_id) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  if (!process) return {};
  wchar_t path[MAX_PATH * 4] = {};
  DWORD size = MAX_PATH * 4;
  QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  std::wstring full(path, size);
  return full.substr(full.find_last_of(L"\\/") + 1);
}

// Case-insensitive, so "TXT2CSV.EXE" matches "txt2csv.exe".
bool same_name(std::wstring a, std::wstring b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

DWORD process_of(HWND window) {
  DWORD process_id = 0;
  // A window that no longer exists leaves process_id at 0.
  GetWindowThreadProcessId(window, &process_id);
  return process_id;
}

// The state of one EnumWindows pass, handed to the callback through its LPARAM.
struct top_level_search {
  const wchar_t* class_name;
  std::wstring image;
  std::vector<HWND> found;
};

BOOL CALLBACK collect_top_level(HWND window, LPARAM parameter) {
  auto& search = *reinterpret_cast<top_level_search*>(parameter);
  // A window is kept only if all three tests pass: it is visible, its class equals the given one
  // exactly, and its process's image name matches. Returning TRUE lets the enumeration go on over
  // every top-level window.
  if (IsWindowVisible(window) && class_name(window) == search.class_name &&
      same_name(image_name(process_of(window)), search.image))
    search.found.push_back(window);
  return TRUE;
}

std::vector<HWND> top_level_windows(const wchar_t* class_name, const std::wstring& image) {
  top_level_search search{class_name, image, {}};
  EnumWindows(collect_top_level, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The process's current directory, from its process parameters (x64 layout).
std::wstring current_directory(DWORD process_id) {
  using query_function = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  // Looked up at run time from the already loaded ntdll instead of linked against.
  const auto query = reinterpret_cast<query_function>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
  // Either failure gives an empty directory, which prints as "".
  if (!process || !query) return {};
  std::wstring directory;
  PROCESS_BASIC_INFORMATION basic{};
  char* parameters = nullptr;
  UNICODE_STRING dos_path{};
  // Each read runs only if the step before succeeded. The basic information gives the process
  // block's address, the pointer at 0x20 into it is taken as the parameters, and the string header
  // at 0x38 into those is taken as the directory.
  if (query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) == 0 &&
      ReadProcessMemory(process, reinterpret_cast<char*>(basic.PebBaseAddress) + 0x20, &parameters,
                        sizeof parameters, nullptr) &&
      ReadProcessMemory(process, parameters + 0x38, &dos_path, sizeof dos_path, nullptr)) {
    // Length counts bytes and the string has no terminator, so a Length of 20 gives 10 characters.
    directory.resize(dos_path.Length / sizeof(wchar_t));
    ReadProcessMemory(process, dos_path.Buffer, directory.data(), dos_path.Length, nullptr);
  }
  CloseHandle(process);
  return directory;
}

std::string list_windows(const std::vector<HWND>& windows) {
  std::string out = "[";
  for (HWND window : windows) {
    // A comma goes before every entry except the first, which is recognised by out still being
    // just "[".
    if (out.size() > 1) out += ",";
    out += "{\"handle\":" + handle_json(window) + ",\"pid\":" + number(process_of(window)) + "}";
  }
  return out + "]";
}

// Polls every 50 ms until exactly count windows are up; count 0 therefore waits until none is
// left. With a timeout of 1000 ms that is about 20 re-scans. The list is printed either way, and
// the exit code is 0 only when the count was reached.
int windows_command(const std::wstring& image, size_t count, DWORD timeout) {
  const ULONGLONG until = GetTickCount64() + timeout;
  std::vector<HWND> windows = top_level_windows(main_window_class, image);
  while (windows.size() != count && GetTickCount64() < until) {
    Sleep(50);
    windows = top_level_windows(main_window_class, image);
  }
  std::printf("%s\n", list_windows(windows).c_str());
  return windows.size() == count ? 0 : 1;
}

// The middle of the stretch of the title bar that answers `hit`.
std::string point_answering(HWND window, const RECT& outer, LRESULT hit) {
  RECT caption = outer;
  TITLEBARINFO title_bar{};
  title_bar.cbSize = sizeof title_bar;
  // Falls back to the whole window rectangle when the title bar's own rectangle cannot be had.
  if (GetTitleBarInfo(window, &title_bar)) caption = title_bar.rcTitleBar;
  const int y = (caption.top + caption.bottom) / 2;
  // first starts past the right edge and last before the left edge, so last < first afterwards
  // means no x answered `hit`.
  int first = outer.right, last = outer.left - 1;
  // Sends WM_NCHITTEST with screen coordinates at every x across the window, on the title bar's
  // middle row, and keeps the first and last x that answer `hit`. Hits from 900 to 930 give 915;
  // gaps between them are not looked at.
  for (int x = outer.left; x < outer.right; ++x) {
    if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) != hit) continue;
    first = std::min(first, x);
    last = x;
  }
  if (last < first) return "null";
  return "[" + number((first + last) / 2) + "," + number(y) + "]";
}

std::string describe_control(HWND window, HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  // The control's screen rectangle, as two points, mapped into the parent's client coordinates.
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  RECT client;
  GetClientRect(control, &client);
  // The control's client area mapped from its own coordinates into the parent's, which shows how
  // much its border takes.
  MapWindowPoints(control, window, reinterpret_cast<POINT*>(&client), 2);
  std::string out = "{\"class\":" + quoted(class_name(control)) +
                    ",\"id\":" + number(GetDlgCtrlID(control)) +
                    ",\"text\":" + quoted(window_text(control)) + ",\"rect\":" + rect_json(place) +
                    ",\"client\":" + rect_json(client) +
                    ",\"style\":" + number(GetWindowLongW(control, GWL_STYLE) & 0xFFFFFFFFLL) +
                    ",\"exstyle\":" + number(GetWindowLongW(control, GWL_EXSTYLE) & 0xFFFFFFFFLL);
  // Only Edit controls also report their selection and their text limit.
  if (class_name(control) == L"Edit") {
    DWORD start = 0, end = 0;
    SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    out += ",\"selection\":[" + number(start) + "," + number(end) + "]";
    out += ",\"limit\":" +
           number(static_cast<long long>(SendMessageW(control, EM_GETLIMITTEXT, 0, 0)));
  }
  return out + "}";
}

int describe_command(HWND window) {
  if (!IsWindow(window)) return 1;
  // Measures the stock GUI font on a screen device context, so its height can be set against the
  // program's font. The old font is selected back before the context is released.
  const auto gui_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ old_font = SelectObject(dc, gui_font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old_font);
  ReleaseDC(nullptr, dc);

  RECT outer;
  GetWindowRect(window, &outer);
  RECT client;
  GetClientRect(window, &client);
  // Maps the client rectangle to screen coordinates so it can be compared directly with outer.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  // Asks the window's thread, which can belong to another process, for its focus and caret. If the
  // call fails, the structure stays zeroed and both print as null.
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);

  std::string out =
      "{\"title\":" + quoted(window_text(window)) + ",\"pid\":" + number(process_of(window)) +
      ",\"screen\":[" + number(GetSystemMetrics(SM_CXSCREEN)) + "," +
      number(GetSystemMetrics(SM_CYSCREEN)) + "]" + ",\"outer\":" + rect_json(outer) +
      ",\"client\":" + rect_json(client) +
      ",\"style\":" + number(GetWindowLongW(window, GWL_STYLE) & 0xFFFFFFFFLL) +
      ",\"exstyle\":" + number(GetWindowLongW(window, GWL_EXSTYLE) & 0xFFFFFFFFLL) +
      ",\"owner\":" + handle_json(GetWindow(window, GW_OWNER)) +
      ",\"foreground\":" + (GetForegroundWindow() == window ? "true" : "false") +
      ",\"focus\":" + (thread.hwndFocus ? number(GetDlgCtrlID(thread.hwndFocus)) : "null") +
      ",\"caret\":" +
      (thread.hwndCaret ? "{\"id\":" + number(GetDlgCtrlID(thread.hwndCaret)) +
                              ",\"rect\":" + rect_json(thread.rcCaret) + "}"
                        : "null") +
      ",\"font_height\":" + number(metrics.tmHeight) +
      ",\"dpi\":" + number(GetDpiForWindow(window)) +
      ",\"directory\":" + quoted(current_directory(process_of(window))) +
      ",\"close_box\":" + point_answering(window, outer, HTCLOSE) +
      ",\"caption\":" + point_answering(window, outer, HTCAPTION) + ",\"controls\":[";
  // In z-order, top first.
  bool first = true;
  // GW_CHILD and then GW_HWNDNEXT walk only the direct children; controls inside controls are not
  // listed.
  for (HWND control = GetWindow(window, GW_CHILD); control;
       control = GetWindow(control, GW_HWNDNEXT)) {
    if (!first) out += ",";
    first = false;
    out += describe_control(window, control);
  }
  // The format closes the controls array and the outer object that out left open.
  std::printf("%s]}\n", out.c_str());
  return 0;
}

int send_command(HWND window, int control_id, UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND control = GetDlgItem(window, control_id);
  if (!control) return 1;
  DWORD_PTR answer = 0;
  // A control that does not answer within 5 s, or one whose thread is hung, makes the command
  // print nothing and exit 1. Numbers from the command line are passed as they are, so a message
  // that expects a pointer gets a bare integer.
  if (!SendMessageTimeoutW(control, message, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &answer))
    return 1;
  std::printf("{\"answer\":%lld,\"alive\":%s}\n", static_cast<long long>(answer),
              IsWindow(window) ? "true" : "false");
  return 0;
}

int text_command(HWND window, int control_id) {
  const HWND control = GetDlgItem(window, control_id);
  if (!control) return 1;
  std::printf("{\"text\":%s}\n", quoted(window_text(control)).c_str());
  return 0;
}

// Each group of four hex digits becomes one UTF-16 unit, so "FF0C0041" gives U+FF0C and then 'A'.
// Digits left over past a multiple of four are ignored.
std::wstring from_utf16_hex(std::wstring_view hex) {
  std::wstring text;
  for (size_t at = 0; at + 4 <= hex.size(); at += 4)
    text +=
        static_cast<wchar_t>(std::wcstoul(std::wstring(hex.substr(at, 4)).c_str(), nullptr, 16));
  return text;
}

int set_text_command(HWND window, int control_id, const std::wstring& text) {
  const HWND control = GetDlgItem(window, control_id);
  if (!control) return 1;
  DWORD_PTR answer = 0;
  const bool sent =
      SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                          SMTO_ABORTIFHUNG, 5000, &answer);
  // Exit 0 only if the message was delivered and WM_SETTEXT answered TRUE.
  return sent && answer == TRUE ? 0 : 1;
}

// The pixels, as 0xRRGGBB, of a picture of the given size that `paint` draws.
template <typename Paint>
std::vector<DWORD> pixels(int width, int height, Paint paint) {
  BITMAPINFO info{};
  // The negative height makes a top-down bitmap, so memory runs from the top row like the screen.
  // At 32 bits per pixel each pixel is one DWORD, which lets out be copied straight from bits.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HDC dc = CreateCompatibleDC(nullptr);
  const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  paint(dc);
  // Makes sure the GDI drawing has reached the bits before they are read.
  GdiFlush();
  const auto* first = static_cast<const DWORD*>(bits);
  std::vector<DWORD> out(first, first + static_cast<size_t>(width) * static_cast<size_t>(height));
  // The unused top byte is cleared so that only colour is compared.
  for (DWORD& pixel : out) pixel &= 0xFFFFFF;
  SelectObject(dc, old_bitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return out;
}

// Which system icon an icon control of another process shows. Its icon
// handle cannot be looked into from here, so its pixels on the screen are
// compared with each system icon drawn here, where the icon covers them
// fully: those come out the same on black and on white.
std::string shown_icon(HWND icon_control) {
  RECT place;
  GetWindowRect(icon_control, &place);
  const int width = place.right - place.left, height = place.bottom - place.top;
  if (width <= 0 || height <= 0) return "null";
  // Copies whatever the screen shows at the control's place, so a window lying over it changes the
  // result.
  const std::vector<DWORD> shown = pixels(width, height, [&](HDC dc) {
    const HDC screen = GetDC(nullptr);
    BitBlt(dc, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
  });
  const std::pair<const wchar_t*, const char*> system_icons[] = {{IDI_WARNING, "warning"},
                                                                 {IDI_INFORMATION, "information"},
                                                                 {IDI_ERROR, "error"},
                                                                 {IDI_QUESTION, "question"}};
  for (const auto& [id, name] : system_icons) {
    const HICON icon = LoadIconW(nullptr, id);
    const auto drawn_on = [&](int stock_brush) {
      return pixels(width, height, [&](HDC dc) {
        const RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(stock_brush)));
        DrawIconEx(dc, 0, 0, icon, width, height, 0, nullptr, DI_NORMAL);
      });
    };
    // A pixel the icon covers fully comes out the same on black and on white; only such pixels are
    // counted, and the icon matches when every one of them equals the screen. For example, 700
    // covered pixels with 700 matches name the icon.
    const std::vector<DWORD> on_black = drawn_on(BLACK_BRUSH), on_white = drawn_on(WHITE_BRUSH);
    size_t covered = 0, matching = 0;
    for (size_t at = 0; at < shown.size(); ++at) {
      if (on_black[at] != on_white[at]) continue;
      ++covered;
      if (on_black[at] == shown[at]) ++matching;
    }
    // covered must be above 0 so that an icon drawing no opaque pixel does not match by default.
    if (covered > 0 && matching == covered) return "\"" + std::string(name) + "\"";
  }
  return "\"unknown\"";
}

int message_box_command(const std::wstring& image, DWORD timeout, bool press) {
  const ULONGLONG until = GetTickCount64() + timeout;
  // #32770 is the dialog class that the system's message boxes use; only the first box found is
  // described.
  std::vector<HWND> boxes = top_level_windows(L"#32770", image);
  while (boxes.empty() && GetTickCount64() < until) {
    Sleep(50);
    boxes = top_level_windows(L"#32770", image);
  }
  if (boxes.empty()) return 1;
  const HWND box = boxes.front();
  std::string texts = "[", buttons = "[";
  HWND icon_control = nullptr;
  HWND first_button = nullptr;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const std::wstring kind = class_name(child);
    // Buttons are listed in child order, and the first becomes the one pressed. A Static with the
    // SS_ICON style is taken as the icon, and every other non-empty Static adds a text.
    if (kind == L"Button") {
      if (!first_button) first_button = child;
      buttons += (buttons.size() > 1 ? "," : "") + quoted(window_text(child));
    } else if (kind == L"Static") {
      if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        icon_control = child;
      else if (!window_text(child).empty())
        texts += (texts.size() > 1 ? "," : "") + quoted(window_text(child));
    }
  }
  // A box that has just come up may not be painted yet.
  std::string icon = "null";
  if (icon_control) {
    // Tries again every 50 ms for up to 3 s while the icon still reads "unknown".
    const ULONGLONG painted_by = GetTickCount64() + 3000;
    while ((icon = shown_icon(icon_control)) == "\"unknown\"" && GetTickCount64() < painted_by)
      Sleep(50);
  }
  // Tells whether a main window of the same image was still visible while the box was up.
  const bool program_windows = !top_level_windows(main_window_class, image).empty();
  RECT outer;
  GetWindowRect(box, &outer);
  // texts and buttons are built without their closing bracket; the format string adds it.
  std::printf(
      "{\"title\":%s,\"texts\":%s],\"buttons\":%s],\"icon\":%s,\"owner\":%s,\"program_windows\":%s,"
      "\"outer\":%s}\n",
      quoted(window_text(box)).c_str(), texts.c_str(), buttons.c_str(), icon.c_str(),
      handle_json(GetWindow(box, GW_OWNER)).c_str(), program_windows ? "true" : "false",
      rect_json(outer).c_str());
  // Posted rather than sent, so the probe does not block while the box handles the click. It then
  // waits up to 5 s for the box to go, and exits 1 if it stays.
  if (press && first_button) {
    PostMessageW(first_button, BM_CLICK, 0, 0);
    const ULONGLONG closed_by = GetTickCount64() + 5000;
    while (IsWindow(box) && GetTickCount64() < closed_by) Sleep(20);
    if (IsWindow(box)) return 1;
  }
  return 0;
}

int hung_command(HWND window, DWORD duration) {
  const ULONGLONG until = GetTickCount64() + duration;
  int polls = 0, hung = 0;
  // The do-while polls at least once, even for a duration of 0, and stops early when the window is
  // destroyed. A duration of 1000 ms gives about 10 polls.
  do {
    ++polls;
    if (IsHungAppWindow(window)) ++hung;
    Sleep(100);
  } while (GetTickCount64() < until && IsWindow(window));
  std::printf("{\"polls\":%d,\"hung\":%d,\"alive\":%s}\n", polls, hung,
              IsWindow(window) ? "true" : "false");
  return 0;
}

int cover_command(const RECT& area, DWORD duration, bool wait_cursor) {
  const wchar_t class_name[] = L"window_probe_cover";
  WNDCLASSEXW cover_class{};
  cover_class.cbSize = sizeof cover_class;
  cover_class.lpfnWndProc = DefWindowProcW;
  cover_class.hInstance = GetModuleHandleW(nullptr);
  // The magenta background is what the window paints itself with; DefWindowProcW erases with the
  // class brush.
  cover_class.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
  cover_class.hCursor = LoadCursorW(nullptr, wait_cursor ? IDC_WAIT : IDC_ARROW);
  cover_class.lpszClassName = class_name;
  if (!RegisterClassExW(&cover_class)) return 1;
  // Topmost puts it in front of other windows, WS_EX_NOACTIVATE keeps focus where it is, and
  // WS_EX_TOOLWINDOW keeps it off the taskbar.
  const HWND cover = CreateWindowExW(
      WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, class_name, L"", WS_POPUP, area.left,
      area.top, area.right - area.left, area.bottom - area.top, nullptr, nullptr,
      GetModuleHandleW(nullptr), nullptr);
  if (!cover) return 1;
  ShowWindow(cover, SW_SHOWNOACTIVATE);
  const ULONGLONG until = GetTickCount64() + duration;
  // Messages are dispatched every 10 ms so the cover paints and answers cursor queries for as long
  // as it is shown.
  while (GetTickCount64() < until) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
  DestroyWindow(cover);
  return 0;
}

int wait_event_command(const wchar_t* name, DWORD timeout) {
  const ULONGLONG until = GetTickCount64() + timeout;
  HANDLE event = nullptr;
  while (!(event = OpenEventW(SYNCHRONIZE, FALSE, name)) && GetTickCount64() < until) Sleep(50);
  if (!event) return 1;
  const ULONGLONG now = GetTickCount64();
  const DWORD waited =
      WaitForSingleObject(event, until > now ? static_cast<DWORD>(until - now) : 0);
  CloseHandle(event);
  return waited == WAIT_OBJECT_0 ? 0 : 1;
}

int set_event_command(const wchar_t* name) {
  const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
  if (!event) return 1;
  const bool set = SetEvent(event);
  CloseHandle(event);
  return set ? 0 : 1;
}

int resources_command(const wchar_t* executable) {
  // Loaded as data only, so resources can be read without running the executable's code.
  const HMODULE module = LoadLibraryExW(executable, nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return 1;
  std::string out = "{";
  if (const auto icon = static_cast<HICON>(
          LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE))) {
    ICONINFO info{};
    GetIconInfo(icon, &info);
    BITMAP bitmap{};
    // Width, height and bit depth come from the icon's colour bitmap.
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    out += "\"icon\":[" + number(bitmap.bmWidth) + "," + number(bitmap.bmHeight) + "," +
           number(bitmap.bmBitsPixel) + "],";
  }
  // Resource type 24, ID 1, is read as the manifest. Its bytes are widened one by one so quoted
  // can encode them.
  if (const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    const std::string text(bytes, SizeofResource(module, manifest));
    std::wstring wide(text.begin(), text.end());  // the manifest is ASCII
    out += "\"manifest\":" + quoted(wide) + ",";
  }
  FreeLibrary(module);

  DWORD ignored = 0;
  // A size of 0 means there is no version block; the empty vector then skips the lookup.
  std::vector<char> block(GetFileVersionInfoSizeW(executable, &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  if (!block.empty() &&
      GetFileVersionInfoW(executable, 0, static_cast<DWORD>(block.size()), block.data()) &&
      VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size)) {
    const auto version = [](DWORD high, DWORD low) {
      return "\"" + number(HIWORD(high)) + "." + number(LOWORD(high)) + "." + number(HIWORD(low)) +
             "." + number(LOWORD(low)) + "\"";
    };
    out += "\"file_version\":" + version(fixed->dwFileVersionMS, fixed->dwFileVersionLS) +
           ",\"product_version\":" + version(fixed->dwProductVersionMS, fixed->dwProductVersionLS) +
           ",";
  }
  // Every part that was added ends with a comma, and the last one becomes the closing brace.
  out.back() = '}';
  std::printf("%s\n", out.c_str());
  return 0;
}

int font_command(int dpi) {
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  const HDC dc = GetDC(nullptr);
  // Scales the stock font's height from the screen's DPI to the requested one with MulDiv. An
  // lfHeight of -12 at 96 becomes -18 at 144. The output reports both the height asked for and the
  // line height GDI made.
  font.lfHeight = MulDiv(font.lfHeight, dpi, GetDeviceCaps(dc, LOGPIXELSY));
  const HFONT made = CreateFontIndirectW(&font);
  const HGDIOBJ old_font = SelectObject(dc, made);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old_font);
  DeleteObject(made);
  ReleaseDC(nullptr, dc);
  std::printf("{\"height\":%ld,\"line\":%ld}\n", font.lfHeight, metrics.tmHeight);
  return 0;
}

// Wine passes these two messages' lParam on as it is, unlike the messages it
// knows to carry a structure, so the structure is put into the window's
// process.
int dpi_change_command(HWND window, UINT dpi) {
  const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                                     FALSE, process_of(window));
  if (!process) return 1;
  // The one remote buffer is big enough for a SIZE and later a RECT, so both messages use it in
  // turn.
  void* remote =
      VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  RECT outer;
  GetWindowRect(window, &outer);
  SIZE size{outer.right - outer.left, outer.bottom - outer.top};
  DWORD_PTR answer = 0;
  // Each step runs only if the one before succeeded. The current size is written,
  // WM_GETDPISCALEDSIZE lets the window change it, and the answer is read back.
  bool done =
      remote && WriteProcessMemory(process, remote, &size, sizeof size, nullptr) &&
      SendMessageTimeoutW(window, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(remote),
                          SMTO_ABORTIFHUNG, 5000, &answer) &&
      ReadProcessMemory(process, remote, &size, sizeof size, nullptr);
  // The suggested rectangle keeps the window's top-left corner and takes the size the window
  // answered.
  const RECT suggested{outer.left, outer.top, outer.left + size.cx, outer.top + size.cy};
  done = done && WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr) &&
         SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                             reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 5000, nullptr);
  // Freed whatever the outcome, before the exit code is decided.
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  if (!done) return 1;
  // A nonzero answer means the window handled WM_GETDPISCALEDSIZE itself instead of leaving the
  // size as it was.
  std::printf("{\"scaled_size_answered\":%s,\"suggested\":%s}\n", answer ? "true" : "false",
              rect_json(suggested).c_str());
  return 0;
}

HWND handle_argument(const wchar_t* text) {
  // Decimal only, the same form handle_json prints.
  return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(text, nullptr, 10)));
}

// Base 0 accepts decimal, 0x-prefixed hex and 0-prefixed octal, so "0x000C" gives 12 but "010"
// gives 8.
long long integer_argument(const wchar_t* text) { return std::wcstoll(text, nullptr, 0); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Places and sizes as the program sees them, whatever the system's DPI.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // Each command needs its exact argument count. Anything else prints the usage line and exits
  // with 2, while the commands themselves return 0 on success and 1 on failure.
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"windows" && argc == 5)
    return windows_command(argv[2], static_cast<size_t>(integer_argument(argv[3])),
                           static_cast<DWORD>(integer_argument(argv[4])));
  if (command == L"describe" && argc == 3) return describe_command(handle_argument(argv[2]));
  if (command == L"send" && argc == 7)
    return send_command(handle_argument(argv[2]), static_cast<int>(integer_argument(argv[3])),
                        static_cast<UINT>(integer_argument(argv[4])),
                        static_cast<WPARAM>(integer_argument(argv[5])),
                        static_cast<LPARAM>(integer_argument(argv[6])));
  if (command == L"text" && argc == 4)
    return text_command(handle_argument(argv[2]), static_cast<int>(integer_argument(argv[3])));
  if (command == L"set-text" && argc == 5)
    return set_text_command(handle_argument(argv[2]), static_cast<int>(integer_argument(argv[3])),
                            from_utf16_hex(argv[4]));
  if (command == L"message-box" && (argc == 4 || argc == 5))
    return message_box_command(argv[2], static_cast<DWORD>(integer_argument(argv[3])),
                               argc == 5 && std::wstring(argv[4]) == L"press");
  if (command == L"hung" && argc == 4)
    return hung_command(handle_argument(argv[2]), static_cast<DWORD>(integer_argument(argv[3])));
  if (command == L"cover" && (argc == 7 || argc == 8)) {
    const RECT area{static_cast<LONG>(integer_argument(argv[2])),
                    static_cast<LONG>(integer_argument(argv[3])),
                    static_cast<LONG>(integer_argument(argv[4])),
                    static_cast<LONG>(integer_argument(argv[5]))};
    return cover_command(area, static_cast<DWORD>(integer_argument(argv[6])),
                         argc == 8 && std::wstring(argv[7]) == L"wait");
  }
  if (command == L"wait-event" && argc == 4)
    return wait_event_command(argv[2], static_cast<DWORD>(integer_argument(argv[3])));
  if (command == L"set-event" && argc == 3) return set_event_command(argv[2]);
  if (command == L"resources" && argc == 3) return resources_command(argv[2]);
  if (command == L"font" && argc == 3)
    return font_command(static_cast<int>(integer_argument(argv[2])));
  if (command == L"dpi-change" && argc == 4)
    return dpi_change_command(handle_argument(argv[2]),
                              static_cast<UINT>(integer_argument(argv[3])));
  std::fprintf(stderr, "usage: see the top of probe_win32.cpp\n");
  return 2;
}
