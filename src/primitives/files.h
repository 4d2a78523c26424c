// Files as the conversion needs them: whether a name is there, reading in
// chunks while others may only read, and writing that replaces a file in one
// step so that a failure leaves the old file exactly as it was; and a scratch
// file for bytes that cannot be read twice.
// One implementation per platform: files_posix.cpp, files_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "primitives/text.h"

namespace txt2csv {

using path = std::filesystem::path;

// True when a directory entry of that name is there: a file or a directory.
bool file_exists(const path& name);

// True when the name is that of a directory (or a link to one).
bool names_directory(const path& name);

// Whether two names are one file's as the system compares them: byte for
// byte on Linux, without regard to letter case on Windows.
bool same_file_name(const path& one, const path& other);

// Whether the file system of the name's directory takes a file of that name:
// its last part no longer, and the whole path no longer, than it allows.
// True when that cannot be told.
bool name_fits(const path& name);

enum class open_status { opened, missing, unreadable };

class input_file {
 public:
  // Opens an existing file; others may read it meanwhile, a writer keeps us out.
  explicit input_file(const path& name);
  static input_file standard_input();
  input_file(input_file&& other) noexcept;
  input_file& operator=(input_file&&) = delete;
  ~input_file();

  open_status status() const { return status_; }
  // Why opening or reading failed, for a person.
  const std::string& failure() const { return failure_; }

  // The count of bytes read, 0 at the end, nothing after a read error.
  std::optional<size_t> read(char* buffer, size_t size);

  // Whether reading can start over: a file on disk can, a pipe cannot.
  bool can_rewind() const { return start_offset_ >= 0; }
  // The bytes from where reading began to the end, for a file on disk.
  std::optional<std::uint64_t> size() const {
    if (size_ < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size_);
  }
  // Back to where reading began; false when that failed.
  bool rewind();

 private:
  input_file() = default;
  void note_start();

  std::intptr_t handle_ = -1;
  std::int64_t start_offset_ = -1;  // where reading began, if it can start over
  std::int64_t size_ = -1;
  bool owns_handle_ = true;
  open_status status_ = open_status::unreadable;
  std::string failure_;
};

class output_file {
 public:
  // Writes to a new file beside `target`; commit() puts it in place of
  // `target` in one step. Until then, and whenever anything fails, `target`
  // stays as it was and the new file is removed. The new file has no name
  // (POSIX) or is marked for deletion (Windows) until commit(), so that a
  // process that ends before, in whatever way, leaves nothing behind.
  static output_file replacing(const path& target);
  static output_file standard_output();
  output_file(output_file&& other) noexcept;
  output_file& operator=(output_file&&) = delete;
  ~output_file();

  bool is_open() const { return handle_ != -1; }
  const std::string& failure() const { return failure_; }

  bool write(std::string_view bytes);
  // Whether what was written can be taken back: a new file can, standard output cannot.
  bool can_restart() const { return owns_handle_ && handle_ != -1; }
  // Empties the new file to write it again from its start; false when that failed.
  bool restart();
  // Closes the file and puts it in place; false when anything failed on the way.
  bool commit();

 private:
  output_file() = default;
  void discard();
  // Discards the new file for `reason`; false.
  bool fail(std::string reason);

  std::intptr_t handle_ = -1;
  bool owns_handle_ = true;
  path target_;
  path temporary_;
  bool failed_ = false;
  std::string failure_;
  // A file that replaces another is flushed to the disk before it takes its
  // place. Flushed while it is written, a few MiB behind, that last flush
  // is short, and whoever waits on the writes sees how fast the disk is.
  bool flushes_behind_ = false;
  std::uint64_t written_ = 0;
  std::uint64_t settled_ = 0;  // on the disk up to here
  std::uint64_t started_ = 0;  // being written to the disk up to here
};

// A temporary file for bytes set aside: written, then read from its start
// again. It has no name, or one that is gone once it is closed.
class scratch_file {
 public:
  scratch_file();
  scratch_file(const scratch_file&) = delete;
  scratch_file& operator=(const scratch_file&) = delete;
  ~scratch_file();

  bool is_open() const { return handle_ != -1; }
  // Why making, writing or reading it failed, for a person.
  const std::string& failure() const { return failure_; }

  bool write(std::string_view bytes);
  bool rewind();
  // The count of bytes read, 0 at the end, nothing after a read error.
  std::optional<size_t> read(char* buffer, size_t size);

 private:
  std::intptr_t handle_ = -1;
  std::string failure_;
};

// The whole file, or nothing when it is missing or cannot be read.
std::optional<byte_block> read_whole_file(const path& name);

// Replaces the file with the blocks, one after another; false leaves it as it was.
bool write_whole_file(const path& name, std::initializer_list<std::string_view> blocks);

}  // namespace txt2csv
