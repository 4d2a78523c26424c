/*
 * Holds the table in one growing buffer before the sink: writes land at its end, open_quote
 * rewrites the field in progress in place, and flush hands a finished prefix on and slides the
 * remainder to the front.
 */
#include "convert/table_output.h"

#include <algorithm>
#include <cstring>

namespace txt2csv {

namespace {
// Small tables need no more; larger ones double it a few times.
constexpr size_t initial_capacity = 64 * 1024;
}  // namespace

table_output::table_output(table_sink sink)
    : sink_(std::move(sink)),
      bytes_(std::make_unique_for_overwrite<char[]>(initial_capacity)),
      capacity_(initial_capacity) {}

void table_output::append(std::string_view piece) {
  reserve(piece.size());
  if (!piece.empty()) std::memcpy(end(), piece.data(), piece.size());
  size_ += piece.size();
}

void table_output::open_quote(size_t start) {
  // One byte for the opening quote and one for each quote to double: from a"b, added is 2.
  const size_t added = 1 + std::count(data() + start, end(), '"');
  reserve(added);
  char* table = data();
  if (added == 1) {
    std::memmove(table + start + 1, table + start, size_ - start);
  } else {
    size_t to = size_ + added;
    // Copies backwards, so no byte is overwritten before it has been moved.
    for (size_t from = size_; from > start;) {
      const char byte = table[--from];
      table[--to] = byte;
      if (byte == '"') table[--to] = '"';
    }
  }
  table[start] = '"';
  size_ += added;
}

void table_output::flush(size_t keep) {
  // Once the sink has refused, nothing more reaches it.
  if (failed_ || keep == 0) return;
  if (!sink_(std::string_view(data(), keep))) failed_ = true;
  std::memmove(data(), data() + keep, size_ - keep);
  size_ -= keep;
}

void table_output::enlarge(size_t least) {
  const size_t capacity = std::max(2 * capacity_, least);
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(bytes.get(), data(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

}  // namespace txt2csv
