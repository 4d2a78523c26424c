/*
 * Two of the table's rules, as plain functions.
 */
#include "convert/table.h"

namespace txt2csv {

std::string effective_separator(std::string_view typed, text_encoding encoding) {
  std::string trimmed = trim_both_ends(typed, encoding);
  // Trimming an all-space separator leaves nothing, so it stays as typed.
  return trimmed.empty() ? std::string(typed) : trimmed;
}

bool needs_quoting(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace txt2csv
