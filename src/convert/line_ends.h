// Telling where an input's lines end (see `line_end` in table.h) as its
// text streams past, by the same character walk as the split, so that a CR
// or LF that is the second byte of a GBK character is no line break.
#pragma once

#include <string_view>

#include "convert/table.h"
#include "primitives/text.h"

namespace txt2csv {

class line_end_detector {
 public:
  explicit line_end_detector(text_encoding walk) : walk_(walk) {}

  // The text up to its first NUL counts; nothing after it.
  void feed(std::string_view chunk);

  bool saw_crlf() const { return saw_crlf_; }
  bool saw_lf() const { return saw_lf_; }
  bool text_ended() const { return text_ended_; }
  // Nothing that comes later can change the decision.
  bool decided() const { return saw_crlf_ || text_ended_; }

  // The line end of what was fed, as if the text ended there.
  line_end decision() const;

 private:
  const text_encoding walk_;
  bool second_byte_next_ = false;  // GBK: the last byte began a two-byte character
  bool cr_last_ = false;           // the last character was a CR
  bool saw_crlf_ = false;
  bool saw_lf_ = false;
  bool saw_cr_ = false;
  bool text_ended_ = false;
};

}  // namespace txt2csv
