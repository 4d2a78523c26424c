// The conversion as a stream: the input arrives in chunks of any size, the
// table leaves in chunks, and the result is byte for byte what the rules of
// the table give for the whole input, with its lines cut at the line end it
// is given. Memory holds the field being read and a little output, never a
// whole line or file.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/table.h"
#include "primitives/encoding.h"
#include "primitives/utf16.h"

namespace txt2csv {

namespace detail {
class table_conversion;
}

class table_writer {
 public:
  // Receives the table piece by piece; returning false stops the writing.
  using sink = std::function<bool(std::string_view)>;

  // A UTF-8 or UTF-16 input's byte-order mark is dropped and its table, in
  // UTF-8, begins with one.
  table_writer(std::string_view typed_separator, sink output,
               input_encoding encoding = input_encoding::gbk, line_end breaks = line_end::crlf);
  table_writer(table_writer&&) noexcept;
  table_writer& operator=(table_writer&&) noexcept;
  ~table_writer();

  // Both return false once the sink has failed; nothing more is written then.
  bool write(std::string_view chunk);
  bool finish();

  // The text ends at its first NUL: the input after it changes nothing.
  bool text_ended() const;

  // Cutting at LF, it has met a CR LF: the text is one to cut at CR LF.
  bool line_end_disproved() const;

 private:
  std::unique_ptr<detail::table_conversion> conversion_;
  // The input's first bytes, held until they tell whether they are a mark.
  bool mark_pending_;
  std::string start_;
  // UTF-16 input becomes UTF-8 text on its way in.
  std::optional<utf16_decoder> decoder_;
  std::string decoded_;
};

}  // namespace txt2csv
