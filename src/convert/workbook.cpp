#include "convert/workbook.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "convert/workbook_parts.h"

namespace txt2csv {

namespace {

std::string with_thousands(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (size_t at = digits.size(); at > 3;) {
    at -= 3;
    digits.insert(at, ",");
  }
  return digits;
}

// No byte of a text makes more than 48 bytes of worksheet XML (a space alone
// on its line: the markup of its row and cell, and the attribute that keeps
// it), so a worksheet can pass 4 GiB only when its text is more than this.
constexpr std::uint64_t least_text_for_large_worksheets = (std::uint64_t{1} << 32) / 48;

std::string utc_now() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss time(now - day);
  char time_text[32];
  std::snprintf(time_text, sizeof time_text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return time_text;
}

constexpr std::string_view keeps_spaces = " xml:space=\"preserve\"";

// Room for the markup around a cell's text, its row's start and the
// attribute that keeps its spaces.
constexpr size_t most_markup_per_cell = 128;

bool is_xml_space(char byte) { return byte == ' ' || byte == '\t' || byte == '\n'; }

}  // namespace

text_workbook::text_workbook(sink out, std::optional<std::uint64_t> input_size)
    : out_(std::move(out)),
      large_worksheets_(!input_size || *input_size > least_text_for_large_worksheets),
      zip_([this](std::string_view bytes) { return out_(bytes); }),
      compressor_([this](std::string_view deflated) { return zip_.write_data(deflated); }),
      xml_(part_compressor::block_size + part_compressor::block_size / 4) {
  start_worksheet();
}

text_workbook::~text_workbook() = default;

bool text_workbook::fail(std::string reason) {
  if (!failed_) failure_ = std::move(reason);
  failed_ = true;
  return false;
}

void text_workbook::put(std::string_view xml) {
  xml_.reserve_more(xml.size());
  std::memcpy(xml_.bytes.get() + xml_.size, xml.data(), xml.size());
  xml_.size += xml.size();
}

bool text_workbook::hand_over_full_block() {
  if (xml_.size < part_compressor::block_size) return true;
  return compressor_.take(xml_) || fail({});
}

bool text_workbook::start_worksheet() {
  ++worksheets_;
  row_ = 0;
  widest_row_ = 0;
  row_written_ = false;
  sheet_data_written_ = false;
  row_number_size_ = 1;
  row_number_[0] = '1';
  const std::string name = "xl/worksheets/sheet" + std::to_string(worksheets_) + ".xml";
  if (!zip_.begin_entry(name, large_worksheets_)) return fail({});
  put(worksheet_start(worksheets_ == 1));
  return true;
}

// Excel marks text that looks like a number, or like a date with a two-digit
// year; here all text is meant to be text.
bool text_workbook::end_worksheet() {
  put(sheet_data_written_ ? rows_end : no_rows);
  put(worksheet_end(row_ == 0 || widest_row_ == 0 ? std::string()
                                                   : range_of(row_ - 1, widest_row_ - 1)));
  const std::optional<compressed_part> part = compressor_.finish(xml_);
  if (!part || !zip_.end_entry(*part)) return fail({});
  xml_.size = 0;
  return true;
}

// A row past a worksheet's last begins the next worksheet.
bool text_workbook::room_for_row() {
  return field_ != 0 || row_ < rows_per_worksheet || (end_worksheet() && start_worksheet());
}

// Copies a piece of markup; its size is known where it is called, so this
// becomes a few moves.
template <size_t size>
char* copy_markup(char* out, const char (&markup)[size]) {
  std::memcpy(out, markup, size - 1);
  return out + size - 1;
}

char* text_workbook::put_row_start(char* out) {
  if (!sheet_data_written_) {
    out = copy_markup(out, "<sheetData>");
    sheet_data_written_ = true;
  }
  out = copy_markup(out, "<row r=\"");
  std::memcpy(out, row_number_, sizeof row_number_);
  out += row_number_size_;
  row_written_ = true;
  return copy_markup(out, "\">");
}

bool text_workbook::add_field(std::string_view field, text_encoding encoding) {
  if (failed_) return false;
  if (!room_for_row()) return false;
  if (field_ == fields_per_row)
    return fail("line " + with_thousands(line_) + " has more than " +
                with_thousands(fields_per_row) + " fields, the columns of a worksheet");
  const std::uint32_t column = field_++;
  if (field_ > widest_row_) widest_row_ = field_;
  if (field.empty()) return true;

  // The row's start, the cell's start and (in cell_text) its escaped text.
  xml_.reserve_more(most_markup_per_cell);
  char* out = xml_.bytes.get() + xml_.size;
  if (!row_written_) out = put_row_start(out);
  out = copy_markup(out, "<c r=\"");
  out += column_letters(column, out);
  std::memcpy(out, row_number_, sizeof row_number_);
  out += row_number_size_;
  out = copy_markup(out, "\" t=\"inlineStr\"><is><t>");
  const size_t text_start = xml_.size = static_cast<size_t>(out - xml_.bytes.get());
  const size_t units = encoding == text_encoding::gbk ? gbk_.append(field, xml_)
                                                      : append_cell_text(field, xml_);
  if (units > characters_per_cell)
    return fail("line " + with_thousands(line_) + " has a field of more than " +
                with_thousands(characters_per_cell) + " characters, what a cell holds");
  xml_.reserve_more(most_markup_per_cell);
  char* const cell = xml_.bytes.get() + text_start;
  const size_t text_size = xml_.size - text_start;
  // Spaces at either end would be dropped by a reader that is not told to keep them.
  if (is_xml_space(cell[0]) || is_xml_space(cell[text_size - 1])) {
    std::memmove(cell + keeps_spaces.size(), cell, text_size);
    std::memcpy(cell - 1, keeps_spaces.data(), keeps_spaces.size());
    cell[keeps_spaces.size() - 1] = '>';
    xml_.size += keeps_spaces.size();
  }
  xml_.size = static_cast<size_t>(copy_markup(xml_.bytes.get() + xml_.size, "</t></is></c>") -
                                  xml_.bytes.get());
  return hand_over_full_block();
}

bool text_workbook::end_row() {
  if (failed_) return false;
  // A row without fields still has its place.
  if (!room_for_row()) return false;
  if (row_written_) put("</row>");
  row_written_ = false;
  ++line_;
  ++row_;
  field_ = 0;
  row_number_size_ = static_cast<size_t>(
      std::to_chars(row_number_, row_number_ + sizeof row_number_, row_ + 1).ptr - row_number_);
  return hand_over_full_block();
}

bool text_workbook::write_part(std::string_view name, std::string_view content) {
  if (!zip_.begin_entry(name, false)) return fail({});
  put(content);
  const std::optional<compressed_part> part = compressor_.finish(xml_);
  xml_.size = 0;
  return (part && zip_.end_entry(*part)) || fail({});
}

bool text_workbook::close() {
  if (failed_ || !end_worksheet()) return false;
  for (const package_part& part : package_parts(worksheets_, utc_now()))
    if (!write_part(part.name, part.content)) return false;
  return zip_.finish() || fail({});
}

}  // namespace txt2csv
