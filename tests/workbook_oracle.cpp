/*
 * Builds a reference workbook for a converted table with libxlsxwriter and compares another
 * workbook with it part by part. write_oracle_workbook has a table_reader parse the table and
 * hands each field to an oracle_workbook. That class makes the field well-formed, escaped UTF-8
 * through cell_text, writes it as a string cell, and opens a fresh worksheet whenever one is full;
 * close must come after the last row. differences_from_oracle unpacks both zip files and removes
 * from each pair of parts only the differences the header comment explains. It reports what
 * remains, with a snippet around the first byte that differs.
 */
#include "workbook_oracle.h"

#include <xlsxwriter.h>

#include <map>
#include <memory>

#include "convert/table_reader.h"
#include "primitives/code_page.h"
#include "zip_reading.h"

namespace txt2csv::testing_support {

namespace {

// Written once for each byte that utf8_sequence_length does not take as the start of a sequence,
// so two bad bytes give two of these.
constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
// Once row_ reaches this count, the next field or row end starts a new worksheet.
constexpr std::uint32_t rows_per_worksheet = 1048576;

constexpr bool is_hex_digit(char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') ||
         (byte >= 'A' && byte <= 'F');
}

// True for "_x", one or more hex digits, then '_': "_x0041_" and "_x00_" match, "_x0041" does not.
// A capital "_X004a_" fails starts_with and is written unchanged.
bool looks_like_character_escape(std::string_view text) {
  if (!text.starts_with("_x")) return false;
  size_t digits = 2;
  while (digits < text.size() && is_hex_digit(text[digits])) ++digits;
  return digits > 2 && digits < text.size() && text[digits] == '_';
}

// What the cell is to hold, in the form libxlsxwriter takes: well-formed
// UTF-8, with the escapes it does not make itself.
std::string cell_text(std::string_view utf8) {
  std::string cell;
  for (size_t at = 0; at < utf8.size();) {
    const unsigned char byte = static_cast<unsigned char>(utf8[at]);
    if (byte < 0x80) {
      // Escapes the underscore itself, so that a reader decoding "_x005F_" gets back the field:
      // "_x0041_" is written as "_x005F_x0041_", which reads back as "_" followed by "x0041_".
      if (byte == '_' && looks_like_character_escape(utf8.substr(at))) cell += "_x005F";
      cell += static_cast<char>(byte);
      ++at;
      continue;
    }
    const size_t length = utf8_sequence_length(utf8.substr(at));
    // Each byte is replaced on its own and the scan resumes at the very next byte, which may still
    // start a well-formed sequence.
    if (length == 0) {
      cell += replacement_character;
      ++at;
      continue;
    }
    const std::string_view character = utf8.substr(at, length);
    // The two noncharacters are written as the "_xFFFE_" and "_xFFFF_" escapes; every other
    // well-formed sequence is copied as it is.
    if (character == "\xEF\xBF\xBE")
      cell += "_xFFFE_";
    else if (character == "\xEF\xBF\xBF")
      cell += "_xFFFF_";
    else
      cell += character;
    at += length;
  }
  return cell;
}

// Turns a stream of fields and row ends into worksheets of a libxlsxwriter workbook. After
// construction, add_field and end_row may be called in any mix, and close must be called once at
// the end to write the file.
class oracle_workbook {
 public:
  explicit oracle_workbook(const std::filesystem::path& book) {
    lxw_workbook_options options{};
    // In constant-memory mode libxlsxwriter writes each row as it comes, so rows must be added in
    // order.
    options.constant_memory = LXW_TRUE;
    workbook_ = workbook_new_opt(book.string().c_str(), &options);
    if (workbook_) start_worksheet();
  }
  // Reached with workbook_ still set only when close was not called; the row files the worksheets
  // still hold are closed before the workbook is freed.
  ~oracle_workbook() {
    if (workbook_) {
      for (lxw_worksheet* worksheet : worksheets_)
        if (worksheet->optimize_tmpfile) std::fclose(worksheet->optimize_tmpfile);
      lxw_workbook_free(workbook_);
    }
  }

  bool add_field(std::string_view utf8) {
    // A full worksheet is changed only at the first field of a row, so a row is never split across
    // two worksheets.
    if (field_ == 0 && row_ == rows_per_worksheet) {
      end_worksheet();
      start_worksheet();
    }
    const std::uint32_t column = field_++;
    widest_row_ = std::max(widest_row_, field_);
    // An empty field still counts towards the row's width, but it leaves no cell.
    if (utf8.empty()) return true;
    const std::string cell = cell_text(utf8);
    return worksheet_write_string(worksheet_, row_, static_cast<lxw_col_t>(column), cell.c_str(),
                                  nullptr) == LXW_NO_ERROR;
  }

  // An empty row at the limit also starts the next worksheet, and it takes that worksheet's first
  // row.
  void end_row() {
    if (field_ == 0 && row_ == rows_per_worksheet) {
      end_worksheet();
      start_worksheet();
    }
    ++row_;
    field_ = 0;
  }

  std::optional<std::string> close() {
    if (!workbook_) return "libxlsxwriter could not start the workbook";
    end_worksheet();
    // Set just before closing, so libxlsxwriter may write ZIP64 records when a part or the file
    // grows past the plain zip limits.
    workbook_->options.use_zip64 = LXW_TRUE;
    const lxw_error error = workbook_close(workbook_);
    // workbook_close has released the workbook, so this keeps the destructor from touching it
    // again.
    workbook_ = nullptr;
    if (error != LXW_NO_ERROR) return lxw_strerror(error);
    return std::nullopt;
  }

 private:
  void start_worksheet() {
    worksheet_ = workbook_add_worksheet(workbook_, nullptr);
    worksheets_.push_back(worksheet_);
    row_ = 0;
    widest_row_ = 0;
  }

  // Marks every used cell so that Excel shows no warnings about numbers or two-digit years stored
  // as text. For 3 rows whose widest has 2 fields the range is A1:B3. A worksheet with no rows, or
  // with nothing but empty rows, gets no marks.
  void end_worksheet() {
    if (row_ == 0 || widest_row_ == 0) return;
    char range[32];
    lxw_rowcol_to_range(range, 0, 0, row_ - 1, static_cast<lxw_col_t>(widest_row_ - 1));
    worksheet_ignore_errors(worksheet_, LXW_IGNORE_NUMBER_STORED_AS_TEXT, range);
    worksheet_ignore_errors(worksheet_, LXW_IGNORE_TWO_DIGIT_TEXT_YEAR, range);
  }

  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* worksheet_ = nullptr;
  // Every worksheet started, so the destructor can reach the row file of each.
  std::vector<lxw_worksheet*> worksheets_;
  std::uint32_t row_ = 0;
  std::uint32_t field_ = 0;
  // The most fields any row of the current worksheet has had; it sets the right edge of the
  // ignored range.
  std::uint32_t widest_row_ = 0;
};

// Lets fields that are pure ASCII skip the conversion from GBK.
bool is_ascii(std::string_view bytes) {
  for (char byte : bytes)
    if (static_cast<unsigned char>(byte) >= 0x80) return false;
  return true;
}

// Overwrites `failure` on each call, so the caller must read it before calling again. When two
// entries share a name, the later one's data is kept.
std::map<std::string, std::string> parts_of(std::string_view book, std::string& failure) {
  zip_contents contents = read_zip(book);
  failure = contents.failure;
  std::map<std::string, std::string> parts;
  for (zip_entry& entry : contents.entries) parts[entry.name] = std::move(entry.data);
  return parts;
}

// The times in docProps/core.xml ("2026-12-13T04:57:21Z") as TIME; one that
// is not of that form stays, and so differs.
std::string without_times(std::string xml) {
  for (std::string_view tag : {"<dcterms:created xsi:type=\"dcterms:W3CDTF\">",
                               "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">"}) {
    const size_t at = xml.find(tag);
    if (at == std::string::npos) continue;
    const size_t start = at + tag.size();
    // The 20 characters of the time plus the '<' that must follow, so a longer or shorter value
    // fails the check. The 20 checked characters are then replaced with "TIME".
    const std::string_view time = std::string_view(xml).substr(start, 21);
    const bool well_formed = time.size() == 21 && time[4] == '-' && time[7] == '-' &&
                             time[10] == 'T' && time[13] == ':' && time[16] == ':' &&
                             time[19] == 'Z' && time[20] == '<';
    if (well_formed) xml.replace(start, 20, "TIME");
  }
  return xml;
}

}  // namespace

std::optional<std::string> write_oracle_workbook(std::string_view table,
                                                 const std::filesystem::path& book,
                                                 std::optional<text_encoding> table_encoding) {
  oracle_workbook workbook(book);
  std::unique_ptr<table_reader> reader;
  // The reader is made before its callback runs, because the callback asks that reader which
  // encoding it is decoding. A GBK field that is not pure ASCII is converted to UTF-8 before it
  // reaches the workbook.
  reader = std::make_unique<table_reader>(
      [&](std::string_view field, bool ends_row) {
        const bool added = reader->encoding() == text_encoding::gbk && !is_ascii(field)
                               ? workbook.add_field(utf8_from_gbk(field))
                               : workbook.add_field(field);
        if (ends_row) workbook.end_row();
        return added;
      },
      4 * 32768, table_encoding);
  // A false return from the callback makes write or finish fail; finish is not called once write
  // has failed.
  if (!reader->write(table) || !reader->finish()) return "libxlsxwriter refused a field";
  return workbook.close();
}

// Where our workbook may differ from libxlsxwriter's, and why that is harmless:
// - The worksheets have no <dimension ref="A1:C4"/>: it stands before the rows
//   and ours are written as they come. The element is optional; Excel,
//   LibreOffice and openpyxl (read-only mode included) work the used range
//   out from the rows, as the read-backs of both workbooks show.
// - docProps/core.xml holds the time each workbook was made.
// - The zip container itself (order of entries, data descriptors, ZIP64,
//   compression) is not compared: each is read back by a strict reader.
std::vector<std::string> differences_from_oracle(std::string_view ours, std::string_view oracle) {
  std::vector<std::string> found;
  std::string failure;
  std::map<std::string, std::string> our_parts = parts_of(ours, failure);
  if (!failure.empty()) found.push_back("our zip file: " + failure);
  // The same `failure` is reused, which is why the first one is recorded before this call.
  std::map<std::string, std::string> oracle_parts = parts_of(oracle, failure);
  if (!failure.empty()) found.push_back("libxlsxwriter's zip file: " + failure);
  for (auto& [name, oracle_content] : oracle_parts) {
    auto ours_found = our_parts.find(name);
    if (ours_found == our_parts.end()) {
      found.push_back(name + ": not in our workbook");
      continue;
    }
    std::string expected = oracle_content;
    std::string actual = ours_found->second;
    // Drops libxlsxwriter's dimension element, closing quote and "/>" included, but only when it
    // stands before the sheet data and is closed.
    if (name.starts_with("xl/worksheets/")) {
      const size_t start = expected.find("<dimension ref=\"");
      const size_t end = expected.find("\"/>", start);
      if (start < expected.find("<sheetData") && end != std::string::npos)
        expected.erase(start, end + 3 - start);
    }
    if (name == "docProps/core.xml") {
      expected = without_times(expected);
      actual = without_times(actual);
    }
    // Shows up to 120 bytes of each side, from 40 bytes before the first differing byte, or from
    // the start when that byte lies within the first 40.
    if (actual != expected) {
      size_t at = 0;
      while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
      const size_t from = at < 40 ? 0 : at - 40;
      found.push_back(name + " differs at byte " + std::to_string(at) + ": ours \"" +
                      actual.substr(from, 120) + "\", libxlsxwriter's \"" +
                      expected.substr(from, 120) + "\"");
    }
    // Removing each matched part leaves in our_parts only the parts that libxlsxwriter's workbook
    // lacks.
    our_parts.erase(ours_found);
  }
  for (const auto& [name, content] : our_parts) found.push_back(name + ": not in libxlsxwriter's");
  return found;
}

}  // namespace txt2csv::testing_support
