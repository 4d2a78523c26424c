// An Excel workbook in place of the CSV table: the table written to it is
// read back row by row (table_reader), its fields decoded into Unicode, and
// each one written as a text cell. Nothing reaches the output before commit(),
// which writes the workbook and then puts it in place as the table would be.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/table_destination.h"
#include "convert/table_reader.h"
#include "convert/workbook.h"
#include "convert/workbook_file.h"
#include "primitives/files.h"
#include "primitives/text.h"

namespace txt2csv {

class workbook_destination final : public table_destination {
 public:
  // Without an encoding, the table's is told by its start (table_reader).
  explicit workbook_destination(output_file output,
                                std::optional<text_encoding> table_encoding = std::nullopt);
  workbook_destination(const workbook_destination&) = delete;
  workbook_destination& operator=(const workbook_destination&) = delete;
  ~workbook_destination() override;

  // False once the workbook has failed.
  bool write(std::string_view table_bytes) override;
  // Nothing is written to the output before commit(), so it can always start over.
  bool can_restart() const override { return true; }
  bool restart() override;
  // Writes the workbook, then puts it in place.
  bool commit() override;
  const std::string& failure() const override { return failure_; }

 private:
  bool take_field(std::string_view field, bool ends_row);
  bool fail(std::string reason);
  void start();

  output_file output_;
  std::optional<text_encoding> table_encoding_;
  workbook_file file_;
  std::unique_ptr<text_workbook> workbook_;
  std::unique_ptr<table_reader> reader_;
  std::string failure_;
  bool failed_ = false;
};

}  // namespace txt2csv
