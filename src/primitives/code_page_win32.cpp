/*
 * Converts text between GBK, UTF-8 and Windows wide strings by way of the system's code-page
 * calls, with wide strings as the step between them. GBK to UTF-8 goes GBK, wide, UTF-8. UTF-8 to
 * GBK goes UTF-8, wide, GBK. A file name is taken from the path's native wide form.
 */
#include <windows.h>

#include "primitives/code_page_win32.h"

namespace txt2csv {

namespace {

constexpr UINT gbk = 936;

std::wstring wide_from(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return {};
  int size = static_cast<int>(bytes.size());
  // The first call, with no buffer, returns the count of wide characters needed; the second fills
  // a string of exactly that size.
  int length = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring wide_from_gbk(std::string_view gbk_text) { return wide_from(gbk, gbk_text); }

std::wstring wide_from_utf8(std::string_view utf8) { return wide_from(CP_UTF8, utf8); }

std::string utf8_from_wide(std::wstring_view wide) {
  if (wide.empty()) return {};
  int size = static_cast<int>(wide.size());
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

text gbk_from_wide(std::wstring_view wide) {
  text result;
  // One character at a time, so that each one GBK lacks is known.
  for (size_t at = 0; at < wide.size();) {
    // A surrogate pair is converted as one character. A lone surrogate is converted by itself.
    bool pair = IS_HIGH_SURROGATE(wide[at]) && at + 1 < wide.size() &&
                IS_LOW_SURROGATE(wide[at + 1]);
    int units = pair ? 2 : 1;
    char bytes[8];
    BOOL lacking = FALSE;
    int count = WideCharToMultiByte(gbk, WC_NO_BEST_FIT_CHARS, wide.data() + at, units, bytes,
                                    sizeof bytes, nullptr, &lacking);
    // One NUL stands for each character that GBK lacks or that failed to convert: U+1F600, a
    // surrogate pair, gives a single NUL.
    if (count <= 0 || lacking)
      result += '\0';
    else
      result.append(bytes, static_cast<size_t>(count));
    at += static_cast<size_t>(units);
  }
  return result;
}

std::string utf8_from_gbk(std::string_view gbk_text) {
  return utf8_from_wide(wide_from_gbk(gbk_text));
}

text gbk_from_utf8(std::string_view utf8) { return gbk_from_wide(wide_from_utf8(utf8)); }

std::string utf8_from_path(const std::filesystem::path& name) {
  // On Windows native() is already wide, so no code page has to be guessed.
  return utf8_from_wide(name.native());
}

}  // namespace txt2csv
