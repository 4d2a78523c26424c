/*
 * Tells an input's line end by walking its bytes chunk by chunk and keeping state across chunks,
 * so a CR ending one chunk and an LF starting the next still count as CRLF. A decision ranks CRLF
 * over LF over CR.
 */
#include "convert/line_ends.h"

#include <cstdint>
#include <cstring>

namespace txt2csv {

namespace {

// Whether none of the eight bytes at `at` is CR, LF, NUL or, when `high`
// counts, 0x80 or more: none of them then changes the walk.
bool eight_plain_bytes(const char* at, bool high_counts) {
  std::uint64_t bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t tops = ones * 0x80;
  const auto has_byte = [&](unsigned char byte) {
    // Matching bytes become zero; the subtract-and-mask test below is nonzero exactly when some
    // byte is zero.
    const std::uint64_t differences = bytes ^ (ones * byte);
    return ((differences - ones) & ~differences & tops) != 0;
  };
  // In GBK any byte of 0x80 or more may start a two-byte character, so such blocks are walked one
  // byte at a time.
  if (high_counts && (bytes & tops) != 0) return false;
  return !has_byte('\r') && !has_byte('\n') && !has_byte('\0');
}

}  // namespace

void line_end_detector::feed(std::string_view chunk) {
  if (decided()) return;
  const bool gbk = walk_ == text_encoding::gbk;
  size_t at = 0;
  while (at < chunk.size()) {
    // Only with nothing pending, since a GBK trail byte or a byte after a CR must be looked at on
    // its own.
    if (!second_byte_next_ && !cr_last_ && chunk.size() - at >= 8 &&
        eight_plain_bytes(chunk.data() + at, gbk)) {
      at += 8;
      continue;
    }
    const char byte = chunk[at++];
    if (byte == '\0') {
      text_ended_ = true;
      break;
    }
    if (second_byte_next_) {
      second_byte_next_ = false;
      continue;
    }
    if (cr_last_ && byte == '\n') {
      saw_crlf_ = true;
      // Returning at once is enough, since decided() now makes later feeds do nothing.
      return;
    }
    cr_last_ = byte == '\r';
    saw_cr_ = saw_cr_ || cr_last_;
    saw_lf_ = saw_lf_ || byte == '\n';
    second_byte_next_ = gbk && is_lead_byte(byte);
  }
}

line_end line_end_detector::decision() const {
  if (saw_crlf_) return line_end::crlf;
  if (saw_lf_) return line_end::lf;
  if (saw_cr_) return line_end::cr;
  // With no break at all, CRLF is the default.
  return line_end::crlf;
}

}  // namespace txt2csv
