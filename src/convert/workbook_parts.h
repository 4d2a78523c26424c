// The parts of a workbook's package besides the worksheets' rows: the XML
// that Excel expects around them, for a workbook of `worksheets` sheets
// named Sheet1, Sheet2 and so on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace txt2csv {

// A worksheet's XML up to its rows, and from its rows to its end.
std::string_view worksheet_start(bool first);
inline constexpr std::string_view rows_start = "<sheetData>";
inline constexpr std::string_view no_rows = "<sheetData/>";
inline constexpr std::string_view rows_end = "</sheetData>";
// `used_range` ("A1:C4") is where Excel is not to mark text that looks like
// a number or a two-digit year; none for a worksheet without rows.
std::string worksheet_end(std::string_view used_range);

// "A1", or "A1:C4" from row and column indexes counted from 0.
std::string range_of(std::uint32_t last_row, std::uint32_t last_column);
// A column's letters: 0 is "A", 26 "AA", 16383 "XFD". Gives their count.
size_t column_letters(std::uint32_t column, char* letters);

struct package_part {
  std::string_view name;
  std::string content;
};

// Every part but the worksheets, in the order they are written; `now` is
// the time the workbook is made, as "2026-12-13T04:57:21Z".
std::vector<package_part> package_parts(std::uint32_t worksheets, std::string_view now);

}  // namespace txt2csv
