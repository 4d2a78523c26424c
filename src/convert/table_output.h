// The table on its way to the sink. The converter writes into it directly,
// hands on what is final, and can still mend the field being read: quote it
// from its start, or take back the "," before it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace txt2csv {

// Receives the table piece by piece; returning false stops the writing.
using table_sink = std::function<bool(std::string_view)>;

class table_output {
 public:
  // Large enough that handing it on is cheap, small enough to stay in the cache.
  static constexpr size_t flush_size = 512 * 1024;
  // Past the end there is always room for this many bytes more than asked
  // for, which a vector store may fill with junk.
  static constexpr size_t slack = 64;

  explicit table_output(table_sink sink);

  char* data() { return bytes_.get(); }
  char* end() { return bytes_.get() + size_; }
  size_t size() const { return size_; }
  bool failed() const { return failed_; }

  // Room for `count` bytes past the end, written there and then counted in
  // with resize() or put().
  void reserve(size_t count) {
    if (size_ + count + slack > capacity_) enlarge(size_ + count + slack);
  }
  void resize(size_t size) { size_ = size; }
  void put(char byte) { bytes_[size_++] = byte; }
  void take_back_last() { --size_; }
  void append(std::string_view piece);

  // Puts a double quote before the bytes from `start` to the end and doubles
  // the quotes among them: the field they begin is written quoted from now on.
  void open_quote(size_t start);

  // Hands the bytes before `keep` to the sink and moves the rest to the front.
  void flush(size_t keep);

 private:
  [[gnu::noinline]] void enlarge(size_t least);

  table_sink sink_;
  // Not cleared when taken: pages the table never reaches are never touched.
  std::unique_ptr<char[]> bytes_;
  size_t capacity_;
  size_t size_ = 0;
  bool failed_ = false;
};

}  // namespace txt2csv
