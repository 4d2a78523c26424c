// The file that libxlsxwriter writes a finished workbook into, by a name it
// opens itself, to be copied from there into the output. On Linux it has no
// name in any directory (the library opens it through /proc/self/fd), so it
// goes with the process however that ends; on Windows it is a named file in
// the temporary folder, deleted when this object goes.
// One implementation per platform: workbook_file_posix.cpp, workbook_file_win32.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace txt2csv {

class workbook_file {
 public:
  workbook_file();
  workbook_file(const workbook_file&) = delete;
  workbook_file& operator=(const workbook_file&) = delete;
  ~workbook_file();

  bool is_open() const { return !name_.empty(); }
  // Why making or reading it failed, for a person.
  const std::string& failure() const { return failure_; }

  // Its name as the C library's fopen takes it.
  const std::string& name() const { return name_; }
  // Where the library is to keep its own temporary files, named the same way.
  const std::string& temporary_directory() const { return temporary_directory_; }

  // Hands what was written into the file to `take`, piece by piece, from its
  // start. False when reading failed (failure() says why) or `take` refused.
  bool copy_to(const std::function<bool(std::string_view)>& take);

 private:
  std::intptr_t handle_ = -1;
  std::string name_;
  std::string temporary_directory_;
  std::string failure_;
};

}  // namespace txt2csv
