// The shell's operations that are Win32's.
#include <windows.h>

#include "primitives/code_page_win32.h"
#include "shell/shell.h"
#include "window/main_window_win32.h"

namespace txt2csv {

namespace {

// The executable's full path, however long.
std::wstring executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  while (path.size() <= 0x10000) {  // a path holds at most 32767 characters
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
  return {};
}

}  // namespace

void start_toolkit() {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::filesystem::path executable_directory() { return directory_of(executable_path()); }

void enter_directory(const std::filesystem::path& directory) {
  // With its backslash: a drive's root, "C:", would otherwise name the
  // drive's own current directory.
  SetCurrentDirectoryW((directory.native() + L'\\').c_str());
}

int run_event_loop() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (handle_key_message(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

void end_event_loop(int exit_code) { PostQuitMessage(exit_code); }

void show_error_box(std::string_view message, std::string_view title) {
  MessageBoxW(nullptr, wide_from_gbk(message).c_str(), wide_from_gbk(title).c_str(),
              MB_OK | MB_ICONERROR);
}

void end_process(int exit_code) { ExitProcess(static_cast<UINT>(exit_code)); }

}  // namespace txt2csv
