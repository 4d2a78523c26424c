/*
 * Chooses and feeds the conversion behind table_writer. The constructor picks the block walk or
 * the byte walk and whether the table opens with a UTF-8 mark. write passes each chunk through the
 * UTF-16 decoder, or through a hold of the first bytes that drops a leading UTF-8 mark. finish
 * drains both, then finishes the conversion.
 */
#include "convert/table_writer.h"

#include <algorithm>
#include <string>

#include "convert/block_walk.h"
#include "convert/byte_walk.h"
#include "convert/kernels.h"
#include "convert/table.h"
#include "convert/table_conversion.h"
#include "primitives/encoding.h"
#include "primitives/utf16.h"

namespace txt2csv {

namespace {

// The block walk for every separator it can take, in the widest lanes the
// processor has (or those chosen through kernels.h), the byte walk for the rest.
std::unique_ptr<detail::table_conversion> conversion_for(std::string_view typed_separator,
                                                         input_encoding encoding, line_end breaks,
                                                         table_writer::sink sink) {
  const text_encoding walk = walk_of(encoding);
  std::string separator = effective_separator(typed_separator, walk);
  // The text ends at its first NUL, so such a separator never matches.
  if (separator.find('\0') != std::string::npos) separator.clear();
  const std::string_view table_start =
      encoding == input_encoding::gbk ? std::string_view() : utf8_byte_order_mark;
  const kernel lanes = kernel_in_use();
  // The byte walk is the fallback whenever the lanes in use are byte_walk or the separator does
  // not fit the block walk.
  if (lanes != kernel::byte_walk && fits_block_walk(separator, walk))
    return make_block_walk(std::move(separator), walk, breaks, table_start, std::move(sink), lanes);
  return make_byte_walk(std::move(separator), walk, breaks, table_start, std::move(sink));
}

std::optional<utf16_decoder> decoder_for(input_encoding encoding) {
  switch (encoding) {
    case input_encoding::utf16le: return utf16_decoder(byte_order::little_endian);
    case input_encoding::utf16be: return utf16_decoder(byte_order::big_endian);
    case input_encoding::gbk:
    case input_encoding::utf8: break;
  }
  // No decoder: GBK and UTF-8 input reach the conversion undecoded.
  return std::nullopt;
}

}  // namespace

table_writer::table_writer(std::string_view typed_separator, sink output,
                           input_encoding encoding, line_end breaks)
    : conversion_(conversion_for(typed_separator, encoding, breaks, std::move(output))),
      mark_pending_(encoding == input_encoding::utf8),
      decoder_(decoder_for(encoding)) {}

table_writer::table_writer(table_writer&&) noexcept = default;
table_writer& table_writer::operator=(table_writer&&) noexcept = default;
table_writer::~table_writer() = default;

bool table_writer::write(std::string_view chunk) {
  if (conversion_->failed()) return false;
  if (chunk.empty()) return true;
  if (decoder_) {
    decoded_.clear();
    decoder_->decode(chunk, decoded_);
    // Only what the decoder produced is written, and a chunk may produce nothing.
    if (!decoded_.empty()) conversion_->write(decoded_);
    return !conversion_->failed();
  }
  if (mark_pending_) {
    const size_t taken = std::min(chunk.size(), utf8_byte_order_mark.size() - start_.size());
    start_.append(chunk.substr(0, taken));
    chunk.remove_prefix(taken);
    // For example, with chunks of 1 and then 2 bytes, the first is held and the second completes
    // the 3-byte check.
    if (start_.size() < utf8_byte_order_mark.size() && utf8_byte_order_mark.starts_with(start_))
      return true;
    mark_pending_ = false;
    // Held bytes that are not the mark reach the conversion before the rest of the chunk, keeping
    // input order.
    if (start_ != utf8_byte_order_mark) conversion_->write(start_);
  }
  if (!chunk.empty()) conversion_->write(chunk);
  return !conversion_->failed();
}

bool table_writer::text_ended() const { return conversion_->text_ended(); }

bool table_writer::line_end_disproved() const { return conversion_->line_end_disproved(); }

bool table_writer::finish() {
  if (conversion_->failed()) return false;
  if (decoder_) {
    decoded_.clear();
    decoder_->finish(decoded_);
    if (!decoded_.empty()) conversion_->write(decoded_);
  }
  // An input shorter than the mark that matched it so far is text, not a mark.
  if (mark_pending_ && !start_.empty()) conversion_->write(start_);  // less than a mark
  mark_pending_ = false;
  conversion_->finish();
  return !conversion_->failed();
}

}  // namespace txt2csv
