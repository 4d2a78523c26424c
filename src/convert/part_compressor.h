// Deflates the parts of a zip file as they are made, on the calling thread
// and on helper threads at once, and hands the compressed bytes over in
// order. A part is cut into blocks of about a MiB; each block is compressed
// on its own, with the 32 KiB before it as its dictionary, and ends on a byte
// boundary (a sync flush), so that the blocks joined make one deflate
// stream. The CRC-32 of the part is put together from those of its blocks.
// Memory is bounded: a block waits for a free place before it is taken, and
// the thread that hands it over compresses one itself rather than wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace txt2csv {

// Bytes to fill in place: a part's block, or what it became.
struct byte_buffer {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  size_t capacity = 0;

  explicit byte_buffer(size_t room = 0);
  std::string_view view() const { return {bytes.get(), size}; }
  // Room for `count` more bytes, keeping what is there.
  void reserve_more(size_t count) {
    if (capacity - size < count) grow(count);
  }

 private:
  void grow(size_t count);
};

// The CRC-32 of two pieces joined, from the CRC-32 of each and the length of the second.
std::uint32_t crc32_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_size);
std::uint32_t crc32_of(std::string_view bytes, std::uint32_t crc = 0);

struct compressed_part {
  std::uint32_t crc32 = 0;
  std::uint64_t size = 0;             // of the part as it was
  std::uint64_t compressed_size = 0;  // what it became
};

class part_compressor {
 public:
  // Receives the compressed bytes in order, on whichever thread finished
  // them, one call at a time; false stops the compression.
  using sink = std::function<bool(std::string_view compressed)>;

  // Helpers besides the calling thread; by default one less than the
  // processor's cores, at most three (a fourth outruns what feeds them).
  part_compressor(sink out, std::optional<unsigned> helpers = std::nullopt);
  part_compressor(const part_compressor&) = delete;
  part_compressor& operator=(const part_compressor&) = delete;
  // Waits for the blocks being compressed; those not begun are dropped.
  ~part_compressor();

  // A block's bytes are handed over when it holds at least this many.
  static constexpr size_t block_size = 1 << 20;

  // Takes a full block of the current part, to be compressed after the
  // blocks before it, and gives back an empty buffer to fill next. False
  // once the sink has refused.
  bool take(byte_buffer& block);
  // The rest of the part: its last block (which may be empty). Waits until
  // every block has reached the sink; nothing when the sink refused.
  std::optional<compressed_part> finish(byte_buffer& last_block);

 private:
  struct job;
  struct compressor_state;

  bool submit(byte_buffer& block, bool last);
  void work();
  // Compresses `task`, then hands over every finished job that is next in
  // order. Called with the lock held; unlocks while working.
  void run(job& task, compressor_state& state, std::unique_lock<std::mutex>& lock);
  void hand_over(std::unique_lock<std::mutex>& lock);
  job* next_waiting();

  sink out_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<job>> jobs_;  // in the part's order, from the oldest not handed over
  std::vector<byte_buffer> spare_;         // emptied blocks to fill again
  std::unique_ptr<compressor_state> own_state_;
  std::vector<std::thread> helpers_;
  size_t most_jobs_;
  bool handing_over_ = false;
  bool failed_ = false;
  bool stopping_ = false;  // the helpers end; what is finished is not handed over
  std::vector<char> dictionary_;  // the last bytes of the block before
  compressed_part part_;
};

}  // namespace txt2csv
