// UTF-16 input turned into UTF-8 text as it streams in, so that the rest of
// the conversion sees UTF-8 only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace txt2csv {

enum class byte_order { little_endian, big_endian };

class utf16_decoder {
 public:
  explicit utf16_decoder(byte_order order) : order_(order) {}

  // Appends the UTF-8 of the chunk's characters to `text`. A leading U+FEFF
  // is the byte-order mark and is dropped; the text ends at U+0000, which is
  // appended as a NUL byte, and nothing after it is decoded. A surrogate
  // without its partner becomes U+FFFD.
  void decode(std::string_view chunk, std::string& text);
  // The end of the input: a surrogate or half a code unit left over becomes U+FFFD.
  void finish(std::string& text);

  bool text_ended() const { return text_ended_; }

 private:
  void take_unit(std::uint16_t unit, std::string& text);

  byte_order order_;
  bool at_start_ = true;
  bool text_ended_ = false;
  bool has_odd_byte_ = false;
  char odd_byte_ = 0;
  std::uint16_t high_surrogate_ = 0;  // waiting for its low surrogate, or 0
};

// The whole input at once, with the same rules.
std::string utf8_from_utf16(std::string_view bytes, byte_order order);

}  // namespace txt2csv
