// An Excel workbook whose cells are all text, written row by row with
// libxlsxwriter in constant memory: each field becomes a text cell holding
// exactly its characters, so that nothing is taken for a number or a date.
// Rows past a worksheet's last one go on in a new worksheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;

namespace txt2csv {

// Excel's limits.
inline constexpr std::uint32_t rows_per_worksheet = 1048576;
inline constexpr std::uint32_t fields_per_row = 16384;
inline constexpr size_t characters_per_cell = 32767;  // UTF-16 code units

class text_workbook {
 public:
  // The workbook is written to `file_name` (as the C library opens it) when
  // it is closed; until then its rows are kept in temporary files in
  // `temporary_directory` (the system's when empty).
  text_workbook(const std::string& file_name, const std::string& temporary_directory);
  text_workbook(const text_workbook&) = delete;
  text_workbook& operator=(const text_workbook&) = delete;
  // A workbook that was not closed is dropped: no file is written.
  ~text_workbook();

  bool is_open() const { return workbook_ != nullptr; }
  // Why the workbook failed, for a person; a limit passed names the line.
  const std::string& failure() const { return failure_; }

  // The next field of the current row, in UTF-8; an empty one leaves its
  // cell empty. False when it cannot be a cell: nothing more is written then.
  bool add_field(std::string_view utf8);
  bool end_row();
  // Writes the file; false when that failed.
  bool close();

 private:
  bool start_worksheet();
  void end_worksheet();
  bool fail(std::string reason);
  void drop();

  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* worksheet_ = nullptr;
  std::vector<lxw_worksheet*> worksheets_;
  std::uint64_t line_ = 1;  // the current row's number in the whole table
  std::uint32_t row_ = 0;   // its index in the worksheet
  std::uint32_t field_ = 0;
  std::uint32_t widest_row_ = 0;  // in fields, in this worksheet
  std::uint64_t most_xml_bytes_ = 0;
  std::string cell_;
  std::string failure_;
};

// The field as a cell holds it: well-formed UTF-8 (a byte that is not
// becomes U+FFFD), and escaped where the cell format would otherwise read
// it as something else (a literal "_x0041_" or U+FFFE). Gives the length
// in UTF-16 code units, which is how Excel counts characters.
size_t cell_text(std::string_view utf8, std::string& cell);

}  // namespace txt2csv
