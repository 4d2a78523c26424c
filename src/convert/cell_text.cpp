#include "convert/cell_text.h"

#include <array>
#include <cstring>

#include "primitives/code_page.h"
#include "primitives/text.h"

namespace txt2csv {

namespace {

enum byte_class : unsigned char { plain, control, markup, underscore, high };

constexpr std::array<byte_class, 256> byte_classes = [] {
  std::array<byte_class, 256> classes{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (byte >= 0x80)
      classes[byte] = high;
    else if (byte < 0x20 && byte != '\t' && byte != '\n')
      classes[byte] = control;
    else if (byte == '&' || byte == '<' || byte == '>')
      classes[byte] = markup;
    else if (byte == '_')
      classes[byte] = underscore;
    else
      classes[byte] = plain;
  }
  return classes;
}();

constexpr bool is_hex_digit(char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') ||
         (byte >= 'A' && byte <= 'F');
}

// Excel reads "_xHHHH_" in a cell's text as the character U+HHHH, and
// LibreOffice takes fewer digits too.
bool looks_like_character_escape(std::string_view text) {
  if (!text.starts_with("_x")) return false;
  size_t digits = 2;
  while (digits < text.size() && is_hex_digit(text[digits])) ++digits;
  return digits > 2 && digits < text.size() && text[digits] == '_';
}

char* put(char* out, std::string_view bytes) {
  std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

char* put_character_escape(char* out, unsigned code) {
  constexpr char hex[] = "0123456789ABCDEF";
  out = put(out, "_x");
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = hex[(code >> shift) & 0xF];
  *out++ = '_';
  return out;
}

// Writes the ASCII character at text[at], which is not plain.
char* put_escaped_ascii(char* out, std::string_view text, size_t at) {
  const char byte = text[at];
  switch (byte_classes[static_cast<unsigned char>(byte)]) {
    case control:
      return put_character_escape(out, static_cast<unsigned char>(byte));
    case markup:
      return put(out, byte == '&' ? "&amp;" : byte == '<' ? "&lt;" : "&gt;");
    case underscore:
      if (looks_like_character_escape(text.substr(at))) out = put(out, "_x005F");
      *out++ = '_';
      return out;
    default:
      *out++ = byte;
      return out;
  }
}

// Copies the plain bytes from text[at] on; gives where they end.
size_t copy_plain_run(const unsigned char* bytes, size_t at, size_t size, char*& out) {
  const size_t start = at;
  while (at < size && byte_classes[bytes[at]] == plain) ++at;
  std::memcpy(out, bytes + start, at - start);
  out += at - start;
  return at;
}

// Room for the escaped text of `size` bytes: no byte becomes more than seven.
constexpr size_t most_escaped_per_byte = 7;

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

}  // namespace

size_t append_cell_text(std::string_view utf8, byte_buffer& xml) {
  xml.reserve_more(most_escaped_per_byte * utf8.size());
  char* out = xml.bytes.get() + xml.size;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  size_t units = 0;
  for (size_t at = 0; at < size;) {
    const size_t run_end = copy_plain_run(bytes, at, size, out);
    units += run_end - at;
    if ((at = run_end) == size) break;
    const unsigned char lead = bytes[at];
    if (lead < 0x80) {
      out = put_escaped_ascii(out, utf8, at++);
      ++units;
      continue;
    }
    // Most non-ASCII text is three-byte characters that need no further check.
    const bool common_three_bytes = lead >= 0xE1 && lead <= 0xEC && at + 2 < size &&
                                    (bytes[at + 1] & 0xC0) == 0x80 &&
                                    (bytes[at + 2] & 0xC0) == 0x80;
    const size_t length = common_three_bytes ? 3 : utf8_sequence_length(utf8.substr(at));
    if (length == 0) {
      out = put(out, replacement_character);
      ++units;
      ++at;
      continue;
    }
    const std::string_view character = utf8.substr(at, length);
    if (character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF")
      out = put_character_escape(out, character[2] == '\xBE' ? 0xFFFE : 0xFFFF);
    else
      out = put(out, character);
    units += length == 4 ? 2 : 1;
    at += length;
  }
  xml.size = static_cast<size_t>(out - xml.bytes.get());
  return units;
}

gbk_cell_text::gbk_cell_text() : decoded_(std::make_unique<std::uint32_t[]>(1 << 16)) {}

namespace {

// A pair the code page does not make one character of up to three UTF-8
// bytes; its field, like one with bytes other than the table's pairs, is
// decoded whole by the code page.
constexpr std::uint32_t more_than_a_character = 0xFFFFFFFF;

}  // namespace

std::uint32_t gbk_cell_text::decode(unsigned char lead, unsigned char trail) {
  const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
  const std::string utf8 = utf8_from_gbk(std::string_view(pair, 2));
  std::uint32_t packed = more_than_a_character;
  if (!utf8.empty() && utf8.size() <= 3 && utf8_sequence_length(utf8) == utf8.size()) {
    packed = static_cast<std::uint32_t>(utf8.size()) << 24;
    for (size_t i = 0; i < utf8.size(); ++i)
      packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])) << (8 * i);
  }
  return decoded_[lead << 8 | trail] = packed;
}

size_t gbk_cell_text::append(std::string_view gbk, byte_buffer& xml) {
  // A pair becomes at most three bytes, an ASCII byte at most seven.
  xml.reserve_more(most_escaped_per_byte * gbk.size());
  const size_t start = xml.size;
  char* out = xml.bytes.get() + xml.size;
  const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
  const size_t size = gbk.size();
  size_t units = 0;
  for (size_t at = 0; at < size;) {
    const size_t run_end = copy_plain_run(bytes, at, size, out);
    units += run_end - at;
    if ((at = run_end) == size) break;
    if (bytes[at] < 0x80) {
      out = put_escaped_ascii(out, gbk, at++);
      ++units;
      continue;
    }
    // A run of double-byte characters, as Chinese text has them.
    do {
      std::uint32_t packed = 0;
      if (at + 1 < size && is_gbk_pair(bytes[at], bytes[at + 1])) {
        packed = decoded_[bytes[at] << 8 | bytes[at + 1]];
        if (packed == 0) packed = decode(bytes[at], bytes[at + 1]);
      }
      if (packed == 0 || packed == more_than_a_character) {
        xml.size = start;
        whole_ = utf8_from_gbk(gbk);
        return append_cell_text(whole_, xml);
      }
      // Four bytes written (the bytes of `packed` lie in order on x86), as
      // many kept as the character has.
      std::memcpy(out, &packed, 4);
      out += packed >> 24;
      ++units;
      at += 2;
    } while (at < size && bytes[at] >= 0x80);
  }
  xml.size = static_cast<size_t>(out - xml.bytes.get());
  return units;
}

}  // namespace txt2csv
