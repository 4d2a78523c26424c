// An Excel workbook in place of the CSV table: the table written to it is
// read back row by row (table_reader) and each field becomes a text cell
// (text_workbook). The workbook goes into the output as it is made, and
// commit() puts it in place as the table would be.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/table_destination.h"
#include "convert/table_reader.h"
#include "convert/workbook.h"
#include "primitives/files.h"
#include "primitives/text.h"

namespace txt2csv {

class workbook_destination final : public table_destination {
 public:
  // Without an encoding, the table's is told by its start (table_reader).
  // `input_size` is that of the text converted, when known.
  explicit workbook_destination(output_file output,
                                std::optional<text_encoding> table_encoding = std::nullopt,
                                std::optional<std::uint64_t> input_size = std::nullopt);
  workbook_destination(const workbook_destination&) = delete;
  workbook_destination& operator=(const workbook_destination&) = delete;
  ~workbook_destination() override;

  // False once the workbook has failed.
  bool write(std::string_view table_bytes) override;
  bool can_restart() const override { return output_.can_restart(); }
  bool restart() override;
  // Writes the rest of the workbook, then puts it in place.
  bool commit() override;
  const std::string& failure() const override { return failure_; }

 private:
  bool take_field(std::string_view field, bool ends_row);
  bool fail();
  void start();

  // Declared first, so that the workbook's helpers have stopped writing to
  // it before it goes.
  output_file output_;
  std::optional<text_encoding> table_encoding_;
  std::optional<std::uint64_t> input_size_;
  std::unique_ptr<text_workbook> workbook_;
  std::unique_ptr<table_reader> reader_;
  std::string failure_;
  bool failed_ = false;
};

}  // namespace txt2csv
