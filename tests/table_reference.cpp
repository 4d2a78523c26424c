/*
 * Builds the expected table in one pass over the whole input: text_of turns the bytes into text,
 * line_end_of picks the break unless one is given, split_text cuts lines and then fields, and
 * append_csv_field writes each field, quoted where needed. UTF-16 becomes UTF-8 here through
 * text_of_utf16 and append_utf8.
 */
#include "table_reference.h"

#include <cstdint>

namespace txt2csv::reference {

namespace {

void append_utf8(char32_t code_point, std::string& text) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (code_point < 0x80) {
    text += byte(code_point);
  } else if (code_point < 0x800) {
    text += {byte(0xC0 | code_point >> 6), byte(0x80 | (code_point & 0x3F))};
  } else if (code_point < 0x10000) {
    // For example U+FFFD takes this three-byte branch; the largest value a surrogate pair forms
    // here, 0x10FFFF, takes the four-byte one.
    text += {byte(0xE0 | code_point >> 12), byte(0x80 | (code_point >> 6 & 0x3F)),
             byte(0x80 | (code_point & 0x3F))};
  } else {
    text += {byte(0xF0 | code_point >> 18), byte(0x80 | (code_point >> 12 & 0x3F)),
             byte(0x80 | (code_point >> 6 & 0x3F)), byte(0x80 | (code_point & 0x3F))};
  }
}

// Code units up to U+0000, a leading U+FEFF dropped, a surrogate without
// its partner (or half a unit at the end) as U+FFFD.
std::string text_of_utf16(std::string_view bytes, bool little_endian) {
  std::string text;
  // An odd last byte belongs to no unit; it becomes U+FFFD after the loop.
  const size_t units = bytes.size() / 2;
  const auto unit = [&](size_t index) {
    const auto first = static_cast<unsigned char>(bytes[2 * index]);
    const auto second = static_cast<unsigned char>(bytes[2 * index + 1]);
    // In little-endian order the second byte is the high one, so bytes 0x41 0x00 give 0x0041.
    return static_cast<char32_t>(little_endian ? second << 8 | first : first << 8 | second);
  };
  // Only a mark in the first unit is skipped; a later one stays in the text.
  size_t index = units > 0 && unit(0) == 0xFEFF ? 1 : 0;
  for (; index < units; ++index) {
    const char32_t current = unit(index);
    // Returning here also skips the U+FFFD for a trailing odd byte.
    if (current == 0) return text;
    const bool high = current >= 0xD800 && current <= 0xDBFF;
    const bool low = current >= 0xDC00 && current <= 0xDFFF;
    if (high && index + 1 < units && unit(index + 1) >= 0xDC00 && unit(index + 1) <= 0xDFFF) {
      // For example D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_utf8(0x10000 + ((current - 0xD800) << 10) + (unit(index + 1) - 0xDC00), text);
      ++index;
    } else {
      append_utf8(high || low ? 0xFFFD : current, text);
    }
  }
  if (bytes.size() % 2 != 0) append_utf8(0xFFFD, text);
  return text;
}

}  // namespace

std::string text_of(std::string_view file_bytes, input_encoding encoding) {
  switch (encoding) {
    case input_encoding::gbk:
      return bytes_to_text(file_bytes);
    case input_encoding::utf8: {
      std::string text = bytes_to_text(file_bytes);
      if (text.starts_with(utf8_byte_order_mark)) text.erase(0, utf8_byte_order_mark.size());
      return text;
    }
    case input_encoding::utf16le:
    case input_encoding::utf16be:
      break;
  }
  return text_of_utf16(file_bytes, encoding == input_encoding::utf16le);
}

line_breaks line_breaks_in(std::string_view text, text_encoding walk) {
  line_breaks found;
  for (size_t at = 0; at < text.size();) {
    // Breaks are looked for only where a character starts, so a CR or LF that is a GBK character's
    // second byte is not counted.
    found.crlf = found.crlf || text.substr(at, 2) == "\r\n";
    found.lf = found.lf || text[at] == '\n';
    found.cr = found.cr || text[at] == '\r';
    const size_t length = character_length(text, at, walk);
    // A zero length would leave `at` in place, so the walk stops.
    if (length == 0) break;
    at += length;
  }
  return found;
}

line_end line_end_of(std::string_view text, text_encoding walk) {
  const line_breaks found = line_breaks_in(text, walk);
  // CR LF wins over LF, LF over CR, and a text with no break gets CR LF.
  return found.crlf ? line_end::crlf
         : found.lf ? line_end::lf
         : found.cr ? line_end::cr
                    : line_end::crlf;
}

void append_csv_field(std::string& table, std::string_view field) {
  if (!needs_quoting(field)) {
    table += field;
    return;
  }
  table += '"';
  for (char byte : field) {
    // For example `say "hi"` becomes `"say ""hi"""`.
    if (byte == '"') table += '"';
    table += byte;
  }
  table += '"';
}

std::string table_from_whole_text(std::string_view file_bytes, std::string_view typed_separator,
                                  input_encoding encoding, std::optional<line_end> breaks) {
  const text_encoding walk = walk_of(encoding);
  const std::string separator = effective_separator(typed_separator, walk);
  const std::string text = text_of(file_bytes, encoding);
  // Only GBK input gives a table without the mark; the others get it even when the text is empty.
  std::string table(encoding == input_encoding::gbk ? "" : utf8_byte_order_mark);
  const std::string_view line_break = line_break_of(breaks ? *breaks : line_end_of(text, walk));
  for (const std::string& line : split_text(text, line_break, std::nullopt, walk)) {
    bool first = true;
    for (const std::string& field : split_text(line, separator, std::nullopt, walk)) {
      // The delimiter goes only between fields, and every line, the last included, ends in
      // row_break.
      if (!first) table += field_delimiter;
      append_csv_field(table, field);
      first = false;
    }
    table += row_break;
  }
  return table;
}

}  // namespace txt2csv::reference
