// An Excel workbook whose cells are all text, written as its rows come:
// each field becomes a text cell holding exactly its characters, so that
// nothing is taken for a number or a date. Rows past a worksheet's last one
// go on in a new worksheet.
//
// The worksheets' XML is made straight from the fields into blocks that
// are deflated on the other cores while the next ones are made, and the
// zip file goes out front to back as it grows: nothing is kept but a few
// blocks, and nothing is read back. The rest of the package (the workbook
// part, styles, theme, properties) follows the last worksheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "convert/cell_text.h"
#include "convert/part_compressor.h"
#include "convert/zip_writer.h"
#include "primitives/text.h"

namespace txt2csv {

// Excel's limits.
inline constexpr std::uint32_t rows_per_worksheet = 1048576;
inline constexpr std::uint32_t fields_per_row = 16384;
inline constexpr size_t characters_per_cell = 32767;  // UTF-16 code units

class text_workbook {
 public:
  // Receives the workbook's bytes in order, from this thread or the
  // compressing ones, one call at a time; false stops the workbook.
  using sink = std::function<bool(std::string_view bytes)>;

  // `input_size`, the bytes of the text the table comes from when known,
  // tells whether a worksheet may pass the 4 GiB that zip sizes hold
  // without ZIP64.
  text_workbook(sink out, std::optional<std::uint64_t> input_size);
  text_workbook(const text_workbook&) = delete;
  text_workbook& operator=(const text_workbook&) = delete;
  ~text_workbook();

  // Why the workbook failed, for a person: a limit passed names the line;
  // empty when the sink refused.
  const std::string& failure() const { return failure_; }

  // The next field of the current row, in the table's encoding; an empty
  // one leaves its cell empty. False when it cannot be a cell: nothing
  // more is written then.
  bool add_field(std::string_view field, text_encoding encoding);
  bool end_row();
  // Writes the rest of the workbook; false when that failed.
  bool close();

 private:
  bool start_worksheet();
  bool end_worksheet();
  bool room_for_row();
  // Writes the current row's start tag (and the rows' start) at `out`.
  char* put_row_start(char* out);
  bool hand_over_full_block();
  bool write_part(std::string_view name, std::string_view content);
  bool fail(std::string reason);
  void put(std::string_view xml);

  sink out_;
  bool large_worksheets_;
  zip_writer zip_;
  part_compressor compressor_;
  byte_buffer xml_;
  gbk_cell_text gbk_;
  std::uint32_t worksheets_ = 0;
  std::uint64_t line_ = 1;  // the current row's number in the whole table
  std::uint32_t row_ = 0;   // its index in the worksheet
  std::uint32_t field_ = 0;
  std::uint32_t widest_row_ = 0;  // in fields, in this worksheet
  bool row_written_ = false;      // the current row's start tag is out
  bool sheet_data_written_ = false;
  char row_number_[8];  // row_ + 1 in digits
  size_t row_number_size_ = 0;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace txt2csv
