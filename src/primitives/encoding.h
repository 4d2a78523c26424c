// Telling how an input's bytes are text. An input that starts with FF FE is
// UTF-16 little-endian, one that starts with FE FF UTF-16 big-endian. It is
// UTF-8 when it starts with the UTF-8 byte-order mark, or when its text (up
// to the first NUL) is well-formed UTF-8 throughout and holds at least one
// multi-byte character; every other input is GBK. The input arrives in
// chunks of any size.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "primitives/text.h"

namespace txt2csv {

inline constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";
inline constexpr std::string_view utf16le_byte_order_mark = "\xFF\xFE";
inline constexpr std::string_view utf16be_byte_order_mark = "\xFE\xFF";

enum class input_encoding { gbk, utf8, utf16le, utf16be };

// UTF-16 is turned into UTF-8 before it is split, so it walks as UTF-8.
constexpr text_encoding walk_of(input_encoding encoding) {
  return encoding == input_encoding::gbk ? text_encoding::gbk : text_encoding::utf8;
}

class encoding_detector {
 public:
  void feed(std::string_view chunk);

  // Known before the end of the input: a byte-order mark, a byte that UTF-8
  // does not allow, or a NUL, where the text ends.
  std::optional<input_encoding> early_decision() const;

  // The decision once the whole input has been fed.
  input_encoding decision() const;

  // What the input looks like so far, once no byte-order mark can come: a
  // conversion may start on it and start over if the decision differs. A
  // character cut by the end of what was fed counts as UTF-8.
  std::optional<input_encoding> guess() const;

 private:
  std::string start_;       // the first bytes, until a mark is told
  std::optional<input_encoding> marked_;
  std::string unfinished_;  // a sequence cut by the end of a chunk
  bool text_ended_ = false;
  bool malformed_ = false;
  bool has_multibyte_ = false;
};

input_encoding detect_encoding(std::string_view whole_input);

}  // namespace txt2csv
