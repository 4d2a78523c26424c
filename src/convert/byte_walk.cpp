#include "convert/byte_walk.h"

#include <cstring>

#include "primitives/text.h"

namespace txt2csv {

namespace {

// Walks the lines byte by byte and each line's fields character by
// character, holding the line's bytes that are not yet written.
class byte_conversion final : public detail::table_conversion {
 public:
  byte_conversion(std::string separator, text_encoding encoding, line_end breaks,
                  std::string_view table_start, table_sink sink)
      : table_conversion(std::move(sink), table_start),
        separator_(std::move(separator)),
        encoding_(encoding),
        breaks_(breaks) {}

  void write(std::string_view chunk) override {
    if (text_ended_) return;
    if (const void* nul = std::memchr(chunk.data(), '\0', chunk.size())) {
      chunk = chunk.substr(0, static_cast<const char*>(nul) - chunk.data());
      text_ended_ = true;
    }
    for (char byte : chunk) take_line_byte(byte);
    scan_fields(false);
    line_rest_.erase(0, field_start_);
    scan_position_ -= field_start_;
    field_start_ = 0;
    if (output_.size() >= table_output::flush_size) output_.flush(output_.size());
  }

  void finish() override {
    if (held_cr_) {
      held_cr_ = false;
      append_to_line('\r');
    }
    // The rest after the last line break is a line only when it is not empty.
    if (line_has_bytes_) end_line();
    output_.flush(output_.size());
  }

  bool text_ended() const override { return text_ended_; }
  bool line_end_disproved() const override { return line_end_disproved_; }

 private:
  void take_line_byte(char byte) {
    if (expect_trail_) {
      expect_trail_ = false;
      cr_last_ = false;
      append_to_line(byte);
      return;
    }
    if (breaks_ == line_end::lf && cr_last_ && byte == '\n') line_end_disproved_ = true;
    cr_last_ = byte == '\r';
    if (breaks_ == line_end::crlf) {
      if (held_cr_) {
        held_cr_ = false;
        if (byte == '\n') {
          end_line();
          return;
        }
        append_to_line('\r');
      }
      if (byte == '\r') {
        held_cr_ = true;
        return;
      }
    } else if (byte == line_break_of(breaks_)[0]) {
      end_line();
      return;
    }
    // A GBK lead byte takes the next byte with it, even a CR.
    expect_trail_ = encoding_ == text_encoding::gbk && is_lead_byte(byte);
    append_to_line(byte);
  }

  void append_to_line(char byte) {
    line_rest_ += byte;
    line_has_bytes_ = true;
  }

  // Walks the field characters read so far, writing every field that a
  // separator ends. Unless the line is complete, it stops where the next
  // step needs bytes not yet read.
  void scan_fields(bool line_complete) {
    if (separator_.empty()) return;
    std::string_view rest = line_rest_;
    while (rest.size() - scan_position_ >= separator_.size()) {
      if (rest.compare(scan_position_, separator_.size(), separator_) == 0) {
        add_field(rest.substr(field_start_, scan_position_ - field_start_));
        scan_position_ += separator_.size();
        field_start_ = scan_position_;
        continue;
      }
      const size_t length = character_length(rest, scan_position_, encoding_);
      if (length == 0 || (!line_complete && may_continue_later(rest.substr(scan_position_))))
        break;
      scan_position_ += length;
    }
  }

  // Whether the bytes could be the start of a UTF-8 sequence cut by the end
  // of what has been read.
  bool may_continue_later(std::string_view bytes) const {
    return encoding_ == text_encoding::utf8 && is_lead_byte(bytes[0]) && bytes.size() < 4 &&
           utf8_sequence_length(bytes) == 0;
  }

  void end_line() {
    scan_fields(true);
    if (field_start_ < line_rest_.size())
      add_field(std::string_view(line_rest_).substr(field_start_));
    output_.append(row_break);
    line_rest_.clear();
    field_start_ = 0;
    scan_position_ = 0;
    row_has_field_ = false;
    line_has_bytes_ = false;
  }

  void add_field(std::string_view field) {
    if (row_has_field_) output_.append(field_delimiter);
    const size_t start = output_.size();
    output_.append(field);
    if (needs_quoting(field)) {
      output_.open_quote(start);
      output_.append("\"");
    }
    row_has_field_ = true;
  }

  const std::string separator_;
  const text_encoding encoding_;
  const line_end breaks_;

  // The line walk over the whole text.
  bool text_ended_ = false;    // at a NUL
  bool expect_trail_ = false;  // the previous byte began a two-byte GBK character
  bool held_cr_ = false;       // a CR that may begin a line break
  bool cr_last_ = false;       // the last character was a CR
  bool line_end_disproved_ = false;
  bool line_has_bytes_ = false;

  // The field walk within the current line, over the bytes not yet written.
  std::string line_rest_;
  size_t field_start_ = 0;
  size_t scan_position_ = 0;
  bool row_has_field_ = false;
};

// Whether the GBK character walk over `text` ends with a lead byte that has
// no second byte.
bool ends_inside_character(std::string_view text) {
  size_t position = 0;
  while (position < text.size()) position += is_lead_byte(text[position]) ? 2 : 1;
  return position > text.size();
}

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

bool fits_block_walk(std::string_view separator, text_encoding encoding) {
  if (separator.size() >= 64) return false;
  if (separator.find_first_of("\r\n") != std::string_view::npos) return false;
  if (encoding == text_encoding::gbk) return !ends_inside_character(separator);
  return separator.empty() || !is_continuation_byte(separator[0]);
}

std::unique_ptr<detail::table_conversion> make_byte_walk(std::string separator,
                                                         text_encoding encoding, line_end breaks,
                                                         std::string_view table_start,
                                                         table_sink sink) {
  return std::make_unique<byte_conversion>(std::move(separator), encoding, breaks, table_start,
                                           std::move(sink));
}

}  // namespace txt2csv
