#include "convert/workbook_destination.h"

#include <algorithm>

#include "primitives/code_page.h"

namespace txt2csv {

namespace {

// A field of this many bytes has more characters than a cell holds in any
// encoding (at most four bytes a character), so the reader may cut it there.
constexpr size_t longest_field_bytes = 4 * (characters_per_cell + 1);

bool is_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

}  // namespace

workbook_destination::workbook_destination(output_file output,
                                           std::optional<text_encoding> table_encoding)
    : output_(std::move(output)), table_encoding_(table_encoding) {
  start();
}

workbook_destination::~workbook_destination() = default;

void workbook_destination::start() {
  failed_ = false;
  failure_.clear();
  reader_.reset();
  workbook_.reset();
  if (!output_.is_open()) {
    fail(output_.failure());
    return;
  }
  if (!file_.is_open()) {
    fail("no temporary file for the workbook: " + file_.failure());
    return;
  }
  workbook_ = std::make_unique<text_workbook>(file_.name(), file_.temporary_directory());
  if (!workbook_->is_open()) {
    fail(workbook_->failure());
    return;
  }
  reader_ = std::make_unique<table_reader>(
      [this](std::string_view field, bool ends_row) { return take_field(field, ends_row); },
      longest_field_bytes, table_encoding_);
}

bool workbook_destination::fail(std::string reason) {
  if (!failed_) failure_ = std::move(reason);
  failed_ = true;
  return false;
}

bool workbook_destination::take_field(std::string_view field, bool ends_row) {
  bool added = reader_->encoding() == text_encoding::gbk && !is_ascii(field)
                   ? workbook_->add_field(utf8_from_gbk(field))
                   : workbook_->add_field(field);
  if (added && ends_row) added = workbook_->end_row();
  return added || fail(workbook_->failure());
}

bool workbook_destination::write(std::string_view table_bytes) {
  if (failed_) return false;
  return reader_->write(table_bytes);
}

bool workbook_destination::restart() {
  start();
  return !failed_;
}

bool workbook_destination::commit() {
  if (failed_ || !reader_->finish()) return false;
  if (!workbook_->close())
    return fail("the workbook could not be written: " + workbook_->failure());
  bool copied = file_.copy_to([this](std::string_view bytes) { return output_.write(bytes); });
  if (!copied && !file_.failure().empty())
    return fail("the finished workbook could not be read back: " + file_.failure());
  if (!copied || !output_.commit()) return fail(output_.failure());
  return true;
}

}  // namespace txt2csv
