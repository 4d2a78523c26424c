// What table_writer drives: a conversion of text (UTF-8 or GBK, marks
// already dropped) into the table, in one of several ways (kernels.h).
#pragma once

#include <string_view>

#include "convert/table_output.h"

namespace txt2csv::detail {

class table_conversion {
 public:
  table_conversion(table_sink sink, std::string_view table_start) : output_(std::move(sink)) {
    output_.append(table_start);
  }
  virtual ~table_conversion() = default;

  virtual void write(std::string_view chunk) = 0;
  virtual void finish() = 0;
  virtual bool text_ended() const = 0;
  virtual bool line_end_disproved() const = 0;
  bool failed() const { return output_.failed(); }

 protected:
  table_output output_;
};

}  // namespace txt2csv::detail
