#include "window/drops_win32.h"

#include <string>

namespace txt2csv {

namespace {

// Always, not only for a long name: the table's name and its temporary
// name beside it are longer than the dropped file's.
std::wstring extended_length(std::wstring name) {
  if (name.starts_with(L"\\\\?\\")) return name;
  if (name.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + name.substr(2);  // \\server\share
  return L"\\\\?\\" + name;
}

}  // namespace

std::vector<std::filesystem::path> take_dropped_files(HDROP drop) {
  std::vector<std::filesystem::path> files;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT index = 0; index < count; ++index) {
    std::wstring name(DragQueryFileW(drop, index, nullptr, 0) + 1, L'\0');
    name.resize(DragQueryFileW(drop, index, name.data(), static_cast<UINT>(name.size())));
    if (!name.empty()) files.emplace_back(extended_length(std::move(name)));
  }
  DragFinish(drop);
  return files;
}

}  // namespace txt2csv
