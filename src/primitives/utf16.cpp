/*
 * Converts UTF-16 to UTF-8 as chunks arrive. decode cuts each chunk into code units in the
 * decoder's byte order and hands them to take_unit, which pairs surrogates and appends UTF-8. Runs
 * of four ASCII units are copied directly instead. A leftover odd byte and a pending high
 * surrogate carry over between calls. finish turns whatever is still pending into U+FFFD.
 * utf8_from_utf16 runs decode and then finish over one buffer.
 */
#include "primitives/utf16.h"

#include <cstring>
#include <utility>

namespace txt2csv {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

// U+4E2D needs three bytes: E0|4 = E4, 80|38 = B8, 80|2D = AD.
void append_utf8(char32_t code_point, std::string& text) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (code_point < 0x80) {
    text += byte(code_point);
  } else if (code_point < 0x800) {
    text += byte(0xC0 | code_point >> 6);
    text += byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    text += byte(0xE0 | code_point >> 12);
    text += byte(0x80 | (code_point >> 6 & 0x3F));
    text += byte(0x80 | (code_point & 0x3F));
  } else {
    text += byte(0xF0 | code_point >> 18);
    text += byte(0x80 | (code_point >> 12 & 0x3F));
    text += byte(0x80 | (code_point >> 6 & 0x3F));
    text += byte(0x80 | (code_point & 0x3F));
  }
}

bool is_high_surrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether the four code units at `at` are ASCII other than U+0000: their
// upper bytes zero and their lower bytes from 01 to 7F.
bool four_ascii_units(const char* at, byte_order order) {
  std::uint64_t units;
  // memcpy reads eight bytes at any alignment.
  std::memcpy(&units, at, sizeof units);
  const std::uint64_t lower_bytes = order == byte_order::little_endian
                                        ? 0x00FF00FF00FF00FFull
                                        : 0xFF00FF00FF00FF00ull;
  const std::uint64_t upper_bytes = ~lower_bytes;
  // Holds a 1 in the lower byte of each unit for the given order.
  const std::uint64_t ones = 0x0001000100010001ull * (order == byte_order::little_endian ? 1 : 256);
  // A lower byte of 0 borrows into its top bit, as does one of 0x80 or more.
  const std::uint64_t zero_or_high = ((units & lower_bytes) - ones) | units;
  return (units & upper_bytes) == 0 && (zero_or_high & (ones * 0x80)) == 0;
}

}  // namespace

void utf16_decoder::take_unit(std::uint16_t unit, std::string& text) {
  // Only the very first unit can be the byte-order mark. at_start_ clears on whatever unit comes
  // first.
  if (std::exchange(at_start_, false) && unit == 0xFEFF) return;
  if (high_surrogate_ != 0) {
    const std::uint16_t high = std::exchange(high_surrogate_, 0);
    if (is_low_surrogate(unit)) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      append_utf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (unit - 0xDC00), text);
      return;
    }
    // The unpaired high surrogate becomes U+FFFD. The current unit is then decoded on its own.
    append_utf8(replacement_character, text);
  }
  if (is_high_surrogate(unit)) {
    high_surrogate_ = unit;
  } else if (is_low_surrogate(unit)) {
    append_utf8(replacement_character, text);
  } else {
    append_utf8(unit, text);
    // The NUL is kept in the output, and text_ended_ stops every later unit.
    if (unit == 0) text_ended_ = true;
  }
}

void utf16_decoder::decode(std::string_view chunk, std::string& text) {
  const auto unit_at = [&](char first, char second) {
    const auto low = static_cast<unsigned char>(order_ == byte_order::little_endian ? first : second);
    const auto high = static_cast<unsigned char>(order_ == byte_order::little_endian ? second : first);
    return static_cast<std::uint16_t>(high << 8 | low);
  };
  // A code unit split across chunks is completed with the new chunk's first byte.
  if (has_odd_byte_ && !chunk.empty() && !text_ended_) {
    has_odd_byte_ = false;
    take_unit(unit_at(odd_byte_, chunk[0]), text);
    chunk.remove_prefix(1);
  }
  text.reserve(text.size() + chunk.size());
  size_t at = 0;
  while (!text_ended_ && chunk.size() - at >= 2) {
    // The ASCII shortcut runs only when take_unit has no pending surrogate or BOM check that it
    // would skip.
    if (high_surrogate_ == 0 && !at_start_ && chunk.size() - at >= 8 &&
        four_ascii_units(chunk.data() + at, order_)) {
      for (size_t unit = 0; unit < 4; ++unit)
        text += chunk[at + 2 * unit + (order_ == byte_order::little_endian ? 0 : 1)];
      at += 8;
      continue;
    }
    take_unit(unit_at(chunk[at], chunk[at + 1]), text);
    at += 2;
  }
  if (!text_ended_ && at < chunk.size()) {
    has_odd_byte_ = true;
    odd_byte_ = chunk[at];
  }
}

void utf16_decoder::finish(std::string& text) {
  // Once a NUL has ended the text, leftovers are discarded instead of becoming U+FFFD.
  if (text_ended_) return;
  if (std::exchange(high_surrogate_, 0) != 0) append_utf8(replacement_character, text);
  if (std::exchange(has_odd_byte_, false)) append_utf8(replacement_character, text);
}

std::string utf8_from_utf16(std::string_view bytes, byte_order order) {
  utf16_decoder decoder(order);
  std::string text;
  decoder.decode(bytes, text);
  decoder.finish(text);
  return text;
}

}  // namespace txt2csv
