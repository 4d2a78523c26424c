#include "convert/workbook.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "primitives/text.h"

namespace txt2csv {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

constexpr bool is_hex_digit(char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') ||
         (byte >= 'A' && byte <= 'F');
}

// Excel reads "_xHHHH_" in a cell's text as the character U+HHHH, and
// LibreOffice takes fewer digits too.
bool looks_like_character_escape(std::string_view text) {
  if (!text.starts_with("_x")) return false;
  size_t digits = 2;
  while (digits < text.size() && is_hex_digit(text[digits])) ++digits;
  return digits > 2 && digits < text.size() && text[digits] == '_';
}

// A worksheet's XML for a cell is at most this much more than 7 bytes for
// each byte of its text (an escaped control character); a row's likewise.
constexpr std::uint64_t most_xml_per_cell = 96;
constexpr std::uint64_t most_xml_per_row = 64;
// Past this, the zip file or a part of it may outgrow the 32-bit sizes.
constexpr std::uint64_t most_xml_without_zip64 = 0xF0000000;

std::string with_thousands(std::uint64_t number) {
  std::string digits = std::to_string(number);
  for (size_t at = digits.size(); at > 3;) {
    at -= 3;
    digits.insert(at, ",");
  }
  return digits;
}

}  // namespace

size_t cell_text(std::string_view utf8, std::string& cell) {
  cell.clear();
  size_t units = 0;
  for (size_t at = 0; at < utf8.size();) {
    const unsigned char byte = static_cast<unsigned char>(utf8[at]);
    if (byte < 0x80) {
      // The underscore itself escaped keeps "_xHHHH_" as it is.
      if (byte == '_' && looks_like_character_escape(utf8.substr(at))) cell += "_x005F";
      cell += static_cast<char>(byte);
      ++units;
      ++at;
      continue;
    }
    const size_t length = utf8_sequence_length(utf8.substr(at));
    if (length == 0) {
      cell += replacement_character;
      ++units;
      ++at;
      continue;
    }
    std::string_view character = utf8.substr(at, length);
    // U+FFFE and U+FFFF are not allowed in XML.
    if (character == "\xEF\xBF\xBE")
      cell += "_xFFFE_";
    else if (character == "\xEF\xBF\xBF")
      cell += "_xFFFF_";
    else
      cell += character;
    units += length == 4 ? 2 : 1;
    at += length;
  }
  return units;
}

text_workbook::text_workbook(const std::string& file_name, const std::string& temporary_directory) {
  std::string directory = temporary_directory;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = directory.empty() ? nullptr : directory.data();
  workbook_ = workbook_new_opt(file_name.c_str(), &options);
  if (!workbook_) {
    failure_ = "the workbook could not be made";
    return;
  }
  start_worksheet();
}

text_workbook::~text_workbook() { drop(); }

void text_workbook::drop() {
  if (!workbook_) return;
  // The library leaves a constant-memory worksheet's row file open when it
  // frees a workbook that was never written.
  for (lxw_worksheet* worksheet : worksheets_)
    if (worksheet->optimize_tmpfile) std::fclose(worksheet->optimize_tmpfile);
  lxw_workbook_free(workbook_);
  workbook_ = nullptr;
  worksheet_ = nullptr;
  worksheets_.clear();
}

bool text_workbook::fail(std::string reason) {
  failure_ = std::move(reason);
  drop();
  return false;
}

bool text_workbook::start_worksheet() {
  worksheet_ = workbook_add_worksheet(workbook_, nullptr);
  if (!worksheet_)
    return fail("worksheet " + std::to_string(worksheets_.size() + 1) +
                " could not be made: " + std::strerror(errno));
  worksheets_.push_back(worksheet_);
  row_ = 0;
  widest_row_ = 0;
  return true;
}

// Excel marks text that looks like a number, or like a date with a two-digit
// year; here all text is meant to be text.
void text_workbook::end_worksheet() {
  if (row_ == 0 || widest_row_ == 0) return;
  char range[32];
  lxw_rowcol_to_range(range, 0, 0, row_ - 1, static_cast<lxw_col_t>(widest_row_ - 1));
  worksheet_ignore_errors(worksheet_, LXW_IGNORE_NUMBER_STORED_AS_TEXT, range);
  worksheet_ignore_errors(worksheet_, LXW_IGNORE_TWO_DIGIT_TEXT_YEAR, range);
}

bool text_workbook::add_field(std::string_view utf8) {
  if (!workbook_) return false;
  if (field_ == 0 && row_ == rows_per_worksheet) {
    end_worksheet();
    if (!start_worksheet()) return false;
  }
  if (field_ == fields_per_row)
    return fail("line " + with_thousands(line_) + " has more than " +
                with_thousands(fields_per_row) + " fields, the columns of a worksheet");
  const std::uint32_t column = field_++;
  if (field_ > widest_row_) widest_row_ = field_;
  if (utf8.empty()) return true;
  if (cell_text(utf8, cell_) > characters_per_cell)
    return fail("line " + with_thousands(line_) + " has a field of more than " +
                with_thousands(characters_per_cell) + " characters, what a cell holds");
  most_xml_bytes_ += 7 * cell_.size() + most_xml_per_cell;
  lxw_error error = worksheet_write_string(worksheet_, row_, static_cast<lxw_col_t>(column),
                                           cell_.c_str(), nullptr);
  if (error != LXW_NO_ERROR)
    return fail("line " + with_thousands(line_) + ": " + lxw_strerror(error));
  return true;
}

bool text_workbook::end_row() {
  if (!workbook_) return false;
  // A row without fields still has its place.
  if (field_ == 0 && row_ == rows_per_worksheet) {
    end_worksheet();
    if (!start_worksheet()) return false;
  }
  most_xml_bytes_ += most_xml_per_row;
  ++line_;
  ++row_;
  field_ = 0;
  return true;
}

bool text_workbook::close() {
  if (!workbook_) return false;
  end_worksheet();
  // What the library writes to its row files goes unchecked until now.
  for (lxw_worksheet* worksheet : worksheets_) {
    if (std::fflush(worksheet->optimize_tmpfile) != 0 || std::ferror(worksheet->optimize_tmpfile))
      return fail(std::string("a temporary file could not be written: ") + std::strerror(errno));
  }
  // Decided only now, when the size is known: Excel takes ZIP64 files, but
  // they are for big workbooks.
  workbook_->options.use_zip64 = most_xml_bytes_ > most_xml_without_zip64;
  lxw_error error = workbook_close(workbook_);
  workbook_ = nullptr;
  worksheet_ = nullptr;
  worksheets_.clear();
  if (error == LXW_NO_ERROR) return true;
  failure_ = lxw_strerror(error);
  if (errno != 0) failure_ += std::string(" (") + std::strerror(errno) + ")";
  return false;
}

}  // namespace txt2csv
