// The whole conversion done on the whole input at once, by the rules as they
// are stated: the text is the input's characters up to the first NUL, its
// line end is decided over the whole text, lines are cut at that break and
// fields at the separator, each by the character walk. It defines the
// result that the streaming converter must give, and is written apart from
// it so that the two can be checked against each other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/table.h"
#include "primitives/encoding.h"

namespace txt2csv::reference {

// The input's text: up to its first NUL, UTF-16 as UTF-8, marks dropped.
std::string text_of(std::string_view file_bytes, input_encoding encoding);

// Which line breaks a whole text holds, found by the character walk.
struct line_breaks {
  bool crlf = false;
  bool lf = false;
  bool cr = false;
};
line_breaks line_breaks_in(std::string_view text, text_encoding walk);

// The line end of a whole text.
line_end line_end_of(std::string_view text, text_encoding walk);

void append_csv_field(std::string& table, std::string_view field);

// UTF-8 and UTF-16 inputs give a table in UTF-8 that begins with the mark,
// which is how Excel tells it from one in the ANSI code page. Without
// `breaks` the line end is decided from the text.
std::string table_from_whole_text(std::string_view file_bytes, std::string_view typed_separator,
                                  input_encoding encoding = input_encoding::gbk,
                                  std::optional<line_end> breaks = std::nullopt);

}  // namespace txt2csv::reference
