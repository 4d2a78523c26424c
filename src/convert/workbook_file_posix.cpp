/*
 * Makes a file with no directory entry for a writer that opens files by name, then reads it back.
 * The constructor opens it in the temporary directory, or /tmp when none is found, and names it
 * /proc/self/fd/N so that opening that name reaches the same file. copy_to reads it from the start
 * in 256 KiB pieces, and the destructor closes the descriptor.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "convert/workbook_file.h"

namespace txt2csv {

namespace {

constexpr size_t copy_chunk = 256 << 10;

int open_unnamed_file(const std::string& directory) {
  int descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these three errors, which mark a missing O_TMPFILE, lead to the fallback; any other
  // failure returns -1 and leaves errno for the constructor.
  if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
    return descriptor;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string name = directory + "/txt2csv-XXXXXX";
  descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor >= 0) ::unlink(name.c_str());
  return descriptor;
}

}  // namespace

workbook_file::workbook_file() {
  std::error_code error;
  std::filesystem::path directory = std::filesystem::temp_directory_path(error);
  temporary_directory_ = error ? "/tmp" : directory.string();
  int descriptor = open_unnamed_file(temporary_directory_);
  if (descriptor < 0) {
    failure_ = std::strerror(errno);
    return;
  }
  handle_ = descriptor;
  name_ = "/proc/self/fd/" + std::to_string(descriptor);
}

workbook_file::~workbook_file() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
}

bool workbook_file::copy_to(const std::function<bool(std::string_view)>& take) {
  auto buffer = std::make_unique_for_overwrite<char[]>(copy_chunk);
  for (off_t offset = 0;;) {
    // pread takes the offset itself, so the descriptor's own position plays no part.
    ssize_t count = ::pread(static_cast<int>(handle_), buffer.get(), copy_chunk, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      failure_ = std::strerror(errno);
      return false;
    }
    if (count == 0) return true;
    if (!take({buffer.get(), static_cast<size_t>(count)})) return false;
    offset += count;
  }
}

}  // namespace txt2csv
