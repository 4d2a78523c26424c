// The rules of the table that every conversion follows: how the input's
// lines end, which separator a typed one stands for, how a field is written,
// and how rows are framed.
#pragma once

#include <string>
#include <string_view>

#include "primitives/text.h"

namespace txt2csv {

// Every row of the table, the last one included, ends with CR LF, and its
// fields are joined by ",".
inline constexpr std::string_view row_break = "\r\n";
inline constexpr std::string_view field_delimiter = ",";

// Where the input's lines end. A text that holds a CR LF anywhere is cut at
// CR LF only (a lone CR or LF stays in its field); one with no CR LF but
// with an LF is cut at LF; one with neither but with a CR is cut at CR.
enum class line_end { crlf, lf, cr };

constexpr std::string_view line_break_of(line_end breaks) {
  switch (breaks) {
    case line_end::lf: return "\n";
    case line_end::cr: return "\r";
    case line_end::crlf: break;
  }
  return "\r\n";
}

// The separator as typed, trimmed of spaces at both ends; a separator made
// only of spaces is kept as typed, so a single space still separates.
std::string effective_separator(std::string_view typed,
                                text_encoding encoding = text_encoding::gbk);

// A field holding a comma, a double quote, CR or LF goes between double
// quotes with its quotes doubled; any other field is copied byte for byte.
bool needs_quoting(std::string_view field);

}  // namespace txt2csv
