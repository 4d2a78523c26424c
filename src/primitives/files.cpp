/*
 * Members of the file classes that do not depend on the platform, built on the per-platform handle
 * calls, each of which stores its reason for a person in failure_. Moves hand the handle over and
 * leave -1 behind. Output writing counts its bytes and asks for a flush behind every 2 MiB.
 * read_whole_file and write_whole_file wrap reading and replacing a whole file.
 */
#include "primitives/files.h"

#include <utility>

#include "primitives/file_handles.h"

namespace txt2csv {

// The moved-from object keeps handle -1, so it no longer refers to the open file.
input_file::input_file(input_file&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      start_offset_(other.start_offset_),
      size_(other.size_),
      owns_handle_(other.owns_handle_),
      status_(other.status_),
      failure_(std::move(other.failure_)) {}

output_file::output_file(output_file&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      owns_handle_(other.owns_handle_),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      failed_(other.failed_),
      failure_(std::move(other.failure_)),
      flushes_behind_(other.flushes_behind_),
      written_(other.written_),
      settled_(other.settled_),
      started_(other.started_) {
  // Clearing the name leaves the moved-from object with no new file to remove.
  other.temporary_.clear();
}

std::optional<size_t> input_file::read(char* buffer, size_t size) {
  if (status_ != open_status::opened) return std::nullopt;
  return read_from(handle_, buffer, size, failure_);
}

bool input_file::rewind() { return can_rewind() && seek_to(handle_, start_offset_, failure_); }

namespace {
constexpr std::uint64_t flush_step = 2 << 20;
}  // namespace

bool output_file::write(std::string_view bytes) {
  if (failed_ || handle_ == -1) return false;
  failed_ = !write_to(handle_, bytes, failure_);
  written_ += bytes.size();
  // The disk trails by one step. At 2.1 MiB written it starts 0 to 2.1 MiB; at 4.2 MiB it waits
  // for those bytes and starts 2.1 to 4.2 MiB, so settled_ becomes 2.1 MiB and started_ becomes
  // 4.2 MiB.
  if (flushes_behind_ && written_ - started_ >= flush_step) {
    flush_behind(handle_, settled_, started_, written_);
    settled_ = started_;
    started_ = written_;
  }
  return !failed_;
}

bool output_file::restart() {
  if (failed_ || !can_restart()) return false;
  failed_ = !empty_file(handle_, failure_);
  // The file is empty again, so the flush-behind counts start from zero.
  written_ = settled_ = started_ = 0;
  return !failed_;
}

bool output_file::fail(std::string reason) {
  failure_ = std::move(reason);
  discard();
  return false;
}

bool scratch_file::write(std::string_view bytes) {
  return is_open() && write_to(handle_, bytes, failure_);
}

bool scratch_file::rewind() { return is_open() && seek_to(handle_, 0, failure_); }

std::optional<size_t> scratch_file::read(char* buffer, size_t size) {
  if (!is_open()) return std::nullopt;
  return read_from(handle_, buffer, size, failure_);
}

std::optional<byte_block> read_whole_file(const path& name) {
  input_file input(name);
  if (input.status() != open_status::opened) return std::nullopt;
  byte_block contents;
  constexpr size_t chunk = 1 << 20;
  for (;;) {
    size_t old_size = contents.size();
    // The buffer grows by 1 MiB, the read fills its tail, and the buffer is then cut to the bytes
    // actually read. A read of 0 means the end: a 1.5 MiB file returns after reads of 1 MiB, 0.5
    // MiB and 0.
    contents.resize(old_size + chunk);
    std::optional<size_t> count = input.read(contents.data() + old_size, chunk);
    if (!count) return std::nullopt;
    contents.resize(old_size + *count);
    if (*count == 0) return contents;
  }
}

bool write_whole_file(const path& name, std::initializer_list<std::string_view> blocks) {
  output_file output = output_file::replacing(name);
  for (std::string_view block : blocks)
    if (!output.write(block)) return false;
  return output.commit();
}

}  // namespace txt2csv
