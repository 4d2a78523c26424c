#include "convert/workbook_destination.h"

namespace txt2csv {

namespace {

// A field of this many bytes has more characters than a cell holds in any
// encoding (at most four bytes a character), so the reader may cut it there.
constexpr size_t longest_field_bytes = 4 * (characters_per_cell + 1);

}  // namespace

workbook_destination::workbook_destination(output_file output,
                                           std::optional<text_encoding> table_encoding,
                                           std::optional<std::uint64_t> input_size)
    : output_(std::move(output)), table_encoding_(table_encoding), input_size_(input_size) {
  if (!output_.is_open()) {
    failure_ = output_.failure();
    failed_ = true;
    return;
  }
  start();
}

workbook_destination::~workbook_destination() = default;

void workbook_destination::start() {
  workbook_ = std::make_unique<text_workbook>(
      [this](std::string_view bytes) { return output_.write(bytes); }, input_size_);
  reader_ = std::make_unique<table_reader>(
      [this](std::string_view field, bool ends_row) { return take_field(field, ends_row); },
      longest_field_bytes, table_encoding_);
}

// A workbook that fails for want of room or a cell tells why; one whose
// output fails, the output does.
bool workbook_destination::fail() {
  if (!failed_) {
    failure_ = !workbook_->failure().empty() ? workbook_->failure()
               : !output_.failure().empty() ? output_.failure()
                                            : "the workbook could not be compressed";
  }
  failed_ = true;
  return false;
}

bool workbook_destination::take_field(std::string_view field, bool ends_row) {
  bool added = workbook_->add_field(field, reader_->encoding().value_or(text_encoding::gbk));
  if (added && ends_row) added = workbook_->end_row();
  return added || fail();
}

bool workbook_destination::write(std::string_view table_bytes) {
  if (failed_) return false;
  return reader_->write(table_bytes);
}

bool workbook_destination::restart() {
  if (!workbook_) return false;
  // The workbook's helpers stop writing before the output is emptied.
  reader_.reset();
  workbook_.reset();
  if (!output_.restart()) {
    failure_ = output_.failure();
    failed_ = true;
    return false;
  }
  failed_ = false;
  failure_.clear();
  start();
  return true;
}

bool workbook_destination::commit() {
  if (failed_ || !reader_->finish()) return false;
  if (!workbook_->close()) return fail();
  return output_.commit() || fail();
}

}  // namespace txt2csv
