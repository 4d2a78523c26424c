/*
 * Parses the CSV that table_writer emits with a state machine that carries across piece
 * boundaries. A field lying whole in one piece goes to the sink as a view into that piece, while
 * one cut by a piece's end is copied into field_ by hold and completed by end_field. finish hands
 * over a row left open at the end.
 */
#include "convert/table_reader.h"

#include <emmintrin.h>

#include <bit>
#include <cstring>
#include <utility>

namespace txt2csv {

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Where the unquoted field at bytes[at] ends: the next comma or CR, or `size`.
// Sixteen bytes at a time: the table's fields are short, but its pieces are long.
size_t unquoted_end(const char* bytes, size_t at, size_t size) {
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  // Each sixteen-byte load gives a mask with one bit per comma or CR, and its lowest set bit is
  // the nearest one.
  for (; at + 16 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, comma), _mm_cmpeq_epi8(block, cr))));
    if (ends != 0) return at + static_cast<size_t>(std::countr_zero(ends));
  }
  while (at < size && bytes[at] != ',' && bytes[at] != '\r') ++at;
  return at;
}

}  // namespace

table_reader::table_reader(field_sink sink, size_t field_limit,
                           std::optional<text_encoding> encoding)
    : sink_(std::move(sink)),
      field_limit_(field_limit),
      encoding_(encoding),
      start_pending_(encoding != text_encoding::gbk) {}

bool table_reader::write(std::string_view table) {
  if (stopped_) return false;
  if (start_pending_) {
    const size_t taken = std::min(table.size(), byte_order_mark.size() - start_.size());
    start_ += table.substr(0, taken);
    table.remove_prefix(taken);
    // Fewer bytes than the mark, all matching it so far, wait for the next piece.
    if (start_.size() < byte_order_mark.size() && byte_order_mark.starts_with(start_)) return true;
    if (!take_start()) return false;
  }
  return read(table);
}

bool table_reader::take_start() {
  start_pending_ = false;
  if (start_ == byte_order_mark) {
    encoding_ = text_encoding::utf8;
    return true;
  }
  // Not the mark: an unknown encoding becomes GBK, and the held bytes are read as the table's
  // first bytes, before the rest of the piece.
  if (!encoding_) encoding_ = text_encoding::gbk;
  return read(start_);
}

bool table_reader::finish() {
  if (stopped_) return false;
  if (start_pending_ && !take_start()) return false;
  // The last row ended at its CR, or no field has ended since. Otherwise an unfinished field, or
  // the empty field after a trailing comma, ends the row.
  if (state_ == state::row_end || (state_ == state::field_start && !row_begun_)) return true;
  state_ = state::field_start;
  return end_field({}, true);
}

void table_reader::hold(std::string_view piece) {
  held_ = true;
  // Bytes past field_limit are dropped, but held_ stays set, so end_field still sends what was
  // kept.
  if (field_.size() < field_limit_)
    field_.append(piece.substr(0, field_limit_ - field_.size()));
}

bool table_reader::end_field(std::string_view piece, bool ends_row) {
  bool going_on;
  if (held_) {
    hold(piece);
    going_on = sink_(field_, ends_row);
    field_.clear();
    held_ = false;
  } else {
    // The field lies whole in this piece, so it is handed over without copying.
    going_on = sink_(piece.substr(0, field_limit_), ends_row);
  }
  row_begun_ = !ends_row;
  if (!going_on) stopped_ = true;
  return going_on;
}

bool table_reader::read(std::string_view table) {
  const char* const bytes = table.data();
  const size_t size = table.size();
  size_t run = 0;          // where the field's bytes in this piece begin
  size_t quote_at = 0;     // in quote_in_quoted: where that quote is
  for (size_t at = 0; at < size;) {
    const char byte = bytes[at];
    switch (state_) {
      case state::row_end:
        state_ = state::field_start;
        // Rows end in CR LF. The LF after a CR is skipped, and any other byte starts the next
        // field.
        if (byte == '\n') ++at;
        break;
      case state::field_start:
        if (byte == '"') {
          state_ = state::quoted;
          run = ++at;
        } else if (byte == ',' || byte == '\r') {
          if (!end_field({}, byte == '\r')) return false;
          if (byte == '\r') state_ = state::row_end;
          ++at;
        } else {
          state_ = state::unquoted;
          run = at++;
        }
        break;
      case state::unquoted:
        at = unquoted_end(bytes, at, size);
        // No end in this piece: the loop stops, and the field's bytes are held below.
        if (at == size) break;
        if (!end_field(table.substr(run, at - run), bytes[at] == '\r')) return false;
        state_ = bytes[at] == '\r' ? state::row_end : state::field_start;
        ++at;
        break;
      case state::quoted: {
        const void* quote = std::memchr(bytes + at, '"', size - at);
        if (!quote) {
          at = size;
          break;
        }
        // This quote either closes the field or is the first of a doubled pair; the next byte
        // decides which.
        quote_at = static_cast<size_t>(static_cast<const char*>(quote) - bytes);
        at = quote_at + 1;
        state_ = state::quote_in_quoted;
        break;
      }
      case state::quote_in_quoted:
        if (byte == '"') {
          // A doubled quote: the second one begins the field's next run.
          hold(table.substr(run, quote_at - run));
          run = at++;
          state_ = state::quoted;
        } else {
          // Any byte but a quote ends the field, and a CR also ends its row.
          if (!end_field(table.substr(run, quote_at - run), byte == '\r')) return false;
          state_ = byte == '\r' ? state::row_end : state::field_start;
          ++at;
        }
        break;
    }
  }
  // What this piece holds of an unfinished field waits for the next piece.
  if (state_ == state::unquoted || state_ == state::quoted) hold(table.substr(run));
  // The field is held without the quote. The next piece starts with run and quote_at at 0, so a
  // doubled quote there adds nothing before its second quote.
  if (state_ == state::quote_in_quoted) hold(table.substr(run, quote_at - run));
  return true;
}

}  // namespace txt2csv
