// What a conversion writes its table to: a file that takes the old table's
// place only once it is complete, standard output, or a workbook.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "primitives/files.h"

namespace txt2csv {

class table_destination {
 public:
  virtual ~table_destination() = default;
  // The table, in pieces of any size.
  virtual bool write(std::string_view table_bytes) = 0;
  // Whether what was written can be taken back, to write the table again.
  virtual bool can_restart() const = 0;
  virtual bool restart() = 0;
  // The table is complete: puts it in place; false when that failed.
  virtual bool commit() = 0;
  // Why writing failed, for a person.
  virtual const std::string& failure() const = 0;
};

// A table file, or standard output.
class file_destination final : public table_destination {
 public:
  explicit file_destination(output_file file) : file_(std::move(file)) {}

  bool is_open() const { return file_.is_open(); }
  bool write(std::string_view table_bytes) override { return file_.write(table_bytes); }
  bool can_restart() const override { return file_.can_restart(); }
  bool restart() override { return file_.restart(); }
  bool commit() override { return file_.commit(); }
  const std::string& failure() const override { return file_.failure(); }

 private:
  output_file file_;
};

}  // namespace txt2csv
