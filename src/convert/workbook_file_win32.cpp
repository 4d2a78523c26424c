#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "convert/workbook_file.h"

namespace txt2csv {

namespace {

constexpr DWORD copy_chunk = 256 << 10;

std::string describe_error(DWORD error) { return "Windows error " + std::to_string(error); }

// The C library opens files by names in the ANSI code page; nothing when the
// name cannot be spelled there.
std::string ansi_from_wide(const std::wstring& wide) {
  if (wide.empty()) return {};
  BOOL lacking = FALSE;
  const int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                   nullptr, &lacking);
  if (length <= 0 || lacking) return {};
  std::string ansi(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, ansi.data(), length,
                      nullptr, nullptr);
  return ansi;
}

// The temporary folder without its final backslash, as the C library can
// open it: by its short name when its long one is not in the ANSI code page.
std::wstring temporary_folder(std::string& ansi) {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return {};
  std::wstring wide(folder, length);
  if (wide.size() > 3 && wide.back() == L'\\') wide.pop_back();
  ansi = ansi_from_wide(wide);
  if (!ansi.empty()) return wide;
  wchar_t short_folder[MAX_PATH + 1];
  length = GetShortPathNameW(wide.c_str(), short_folder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  wide.assign(short_folder, length);
  ansi = ansi_from_wide(wide);
  return ansi.empty() ? std::wstring() : wide;
}

}  // namespace

workbook_file::workbook_file() {
  std::wstring folder = temporary_folder(temporary_directory_);
  if (folder.empty()) {
    failure_ = "the temporary folder cannot be named in the system's code page";
    return;
  }
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring leaf = L"txt2csv-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(serial++) + L".xlsx";
    std::wstring wide_name = folder + L"\\" + leaf;
    // Made here so that no other program has the name; the library empties it.
    HANDLE file = CreateFileW(wide_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      failure_ = describe_error(error);
      return;
    }
    CloseHandle(file);
    name_ = temporary_directory_ + "\\" + ansi_from_wide(leaf);
    return;
  }
  failure_ = "no free name in the temporary folder";
}

workbook_file::~workbook_file() {
  if (!name_.empty()) DeleteFileA(name_.c_str());
}

bool workbook_file::copy_to(const std::function<bool(std::string_view)>& take) {
  HANDLE file = CreateFileA(name_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failure_ = describe_error(GetLastError());
    return false;
  }
  auto buffer = std::make_unique_for_overwrite<char[]>(copy_chunk);
  bool copied = true;
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(file, buffer.get(), copy_chunk, &count, nullptr)) {
      failure_ = describe_error(GetLastError());
      copied = false;
      break;
    }
    if (count == 0) break;
    if (!take({buffer.get(), count})) {
      copied = false;
      break;
    }
  }
  CloseHandle(file);
  return copied;
}

}  // namespace txt2csv
