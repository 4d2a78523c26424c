// Reads back a table that table_writer wrote: its fields row by row, from
// pieces of any size. A quoted field is handed over unquoted, its doubled
// quotes single. Memory holds at most one field, and not even that for a
// field that lies whole in one piece.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "primitives/text.h"

namespace txt2csv {

class table_reader {
 public:
  // Receives each field whole, and whether it is the last of its row;
  // returning false stops the reading.
  using field_sink = std::function<bool(std::string_view field, bool ends_row)>;

  // Fields longer than `field_limit` bytes are handed over cut to that many.
  // A UTF-8 table starts with the byte-order mark, which is not part of the
  // first field; without an encoding, a table is UTF-8 when it starts with
  // the mark and GBK otherwise.
  table_reader(field_sink sink, size_t field_limit,
               std::optional<text_encoding> encoding = std::nullopt);

  // False once the sink has stopped the reading; nothing more is read then.
  bool write(std::string_view table);
  // The end of the table. A row that the table leaves unended ends here.
  bool finish();

  // Known once the table's first bytes have been read, or at its end.
  std::optional<text_encoding> encoding() const { return encoding_; }

 private:
  enum class state { field_start, unquoted, quoted, quote_in_quoted, row_end };

  bool take_start();
  bool read(std::string_view table);
  // Hands over the field held in `field_` and what `piece` adds to it.
  bool end_field(std::string_view piece, bool ends_row);
  void hold(std::string_view piece);

  field_sink sink_;
  size_t field_limit_;
  std::optional<text_encoding> encoding_;
  bool start_pending_;
  std::string start_;  // the first bytes, until they tell whether they are the mark
  state state_ = state::field_start;
  bool row_begun_ = false;  // a field of the current row has ended
  bool held_ = false;       // part of the current field is in `field_`
  std::string field_;
  bool stopped_ = false;
};

}  // namespace txt2csv
