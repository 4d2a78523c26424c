#include "convert/part_compressor.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace txt2csv {

byte_buffer::byte_buffer(size_t room)
    : bytes(room ? std::make_unique_for_overwrite<char[]>(room) : nullptr), capacity(room) {}

void byte_buffer::grow(size_t count) {
  const size_t grown = std::max(size + count, 2 * capacity);
  auto larger = std::make_unique_for_overwrite<char[]>(grown);
  if (size) std::memcpy(larger.get(), bytes.get(), size);
  bytes = std::move(larger);
  capacity = grown;
}

namespace {

// CRC-32 as zip has it: the polynomial reflected, bit 31 standing for x^0.
constexpr std::uint32_t crc32_polynomial = 0xEDB88320;

// a * b modulo the polynomial.
std::uint32_t multiply_modulo(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if (a & bit) product ^= b;
    b = b & 1 ? (b >> 1) ^ crc32_polynomial : b >> 1;
  }
  return product;
}

// x^(8 * bytes) modulo the polynomial: what a CRC is multiplied by when that
// many zero bytes follow its piece. Squaring x^(2^k) gives x^(2^(k+1)).
std::uint32_t shift_of(std::uint64_t bytes) {
  std::uint32_t power = 1u << 23;  // x^8: one byte
  std::uint32_t result = 1u << 31;  // x^0
  for (; bytes != 0; bytes >>= 1) {
    if (bytes & 1) result = multiply_modulo(result, power);
    power = multiply_modulo(power, power);
  }
  return result;
}

// Bytes of the part before a block that its compression may refer back to.
constexpr size_t dictionary_size = 32 << 10;

// Room for what a block becomes: deflate stores what it cannot shrink, with
// a few bytes of header per 64 KiB.
size_t room_for_compressed(size_t size) { return size + size / 512 + 1024; }

}  // namespace

std::uint32_t crc32_joined(std::uint32_t first, std::uint32_t second, std::uint64_t second_size) {
  return multiply_modulo(shift_of(second_size), first) ^ second;
}

std::uint32_t crc32_of(std::string_view bytes, std::uint32_t crc) {
  return crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

struct part_compressor::job {
  enum class state { waiting, working, done };

  byte_buffer input;
  std::vector<char> dictionary;
  bool last = false;
  state progress = state::waiting;
  bool compressed = false;  // false when deflate refused
  byte_buffer output;
  std::uint32_t crc32 = 0;
};

// What one thread needs to compress: deflate's state and its working memory.
struct part_compressor::compressor_state {
  isal_zstream stream;
  std::unique_ptr<std::uint8_t[]> level_buffer =
      std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);

  // Level 1 of ISA-L's deflate: near 1 GB/s a core on worksheet XML, for a
  // file some 7% larger than zlib's default level makes.
  bool compress(job& task) {
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = level_buffer.get();
    stream.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    if (!task.dictionary.empty() &&
        isal_deflate_set_dict(&stream, reinterpret_cast<std::uint8_t*>(task.dictionary.data()),
                              static_cast<std::uint32_t>(task.dictionary.size())) != COMP_OK)
      return false;
    stream.next_in = reinterpret_cast<std::uint8_t*>(task.input.bytes.get());
    stream.avail_in = static_cast<std::uint32_t>(task.input.size);
    stream.end_of_stream = task.last;
    // A sync flush ends the block on a byte boundary without ending the stream.
    stream.flush = task.last ? NO_FLUSH : SYNC_FLUSH;
    task.output.size = 0;
    task.output.reserve_more(room_for_compressed(task.input.size));
    for (;;) {
      stream.next_out = reinterpret_cast<std::uint8_t*>(task.output.bytes.get() + task.output.size);
      stream.avail_out = static_cast<std::uint32_t>(task.output.capacity - task.output.size);
      if (isal_deflate(&stream) != COMP_OK) return false;
      task.output.size = task.output.capacity - stream.avail_out;
      const bool flushed = task.last ? stream.internal_state.state == ZSTATE_END
                                     : stream.avail_in == 0 && stream.avail_out > 0;
      if (flushed) break;
      task.output.reserve_more(task.output.capacity);
    }
    task.crc32 = crc32_of(task.input.view());
    return true;
  }
};

part_compressor::part_compressor(sink out, std::optional<unsigned> helpers)
    : out_(std::move(out)), own_state_(std::make_unique<compressor_state>()) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned count = helpers.value_or(std::min(cores - 1, 3u));
  // Each helper has a block in hand, one waits for it, and one is being filled.
  most_jobs_ = count + 2;
  for (unsigned i = 0; i < count; ++i) {
    try {
      helpers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer helpers: the calling thread does more of the work
    }
  }
}

part_compressor::~part_compressor() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    std::erase_if(jobs_, [](const std::unique_ptr<job>& task) {
      return task->progress == job::state::waiting;
    });
    // Blocks being compressed still use their buffers.
    changed_.wait(lock, [&] {
      return !handing_over_ &&
             std::none_of(jobs_.begin(), jobs_.end(), [](const std::unique_ptr<job>& task) {
               return task->progress == job::state::working;
             });
    });
  }
  changed_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

part_compressor::job* part_compressor::next_waiting() {
  for (const std::unique_ptr<job>& task : jobs_)
    if (task->progress == job::state::waiting) return task.get();
  return nullptr;
}

void part_compressor::work() {
  auto state = std::make_unique<compressor_state>();
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || next_waiting(); });
    if (stopping_) return;
    run(*next_waiting(), *state, lock);
  }
}

void part_compressor::run(job& task, compressor_state& state, std::unique_lock<std::mutex>& lock) {
  task.progress = job::state::working;
  lock.unlock();
  const bool compressed = state.compress(task);
  lock.lock();
  task.compressed = compressed;
  task.progress = job::state::done;
  hand_over(lock);
  changed_.notify_all();
}

// One thread at a time hands over, so that the sink sees the blocks in order.
void part_compressor::hand_over(std::unique_lock<std::mutex>& lock) {
  if (handing_over_) return;
  handing_over_ = true;
  while (!jobs_.empty() && jobs_.front()->progress == job::state::done && !failed_ &&
         !stopping_) {
    std::unique_ptr<job> task = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    const bool taken = task->compressed && out_(task->output.view());
    lock.lock();
    if (!taken) {
      failed_ = true;
      break;
    }
    part_.crc32 = crc32_joined(part_.crc32, task->crc32, task->input.size);
    part_.size += task->input.size;
    part_.compressed_size += task->output.size;
    // One is taken for each block handed over; two cover the helpers' turns.
    if (spare_.size() < 2) {
      task->input.size = 0;
      spare_.push_back(std::move(task->input));
    }
    changed_.notify_all();
  }
  handing_over_ = false;
}

bool part_compressor::submit(byte_buffer& block, bool last) {
  std::unique_lock lock(mutex_);
  while (jobs_.size() >= most_jobs_ && !failed_) {
    if (job* waiting = next_waiting())
      run(*waiting, *own_state_, lock);
    else
      changed_.wait(lock);
  }
  if (failed_) return false;
  auto task = std::make_unique<job>();
  task->dictionary = dictionary_;
  // The next block's dictionary: the last 32 KiB of the part so far.
  const std::string_view bytes = block.view();
  if (bytes.size() >= dictionary_size) {
    dictionary_.assign(bytes.end() - dictionary_size, bytes.end());
  } else {
    dictionary_.insert(dictionary_.end(), bytes.begin(), bytes.end());
    if (dictionary_.size() > dictionary_size)
      dictionary_.erase(dictionary_.begin(),
                        dictionary_.end() - static_cast<std::ptrdiff_t>(dictionary_size));
  }
  task->input = std::move(block);
  task->last = last;
  jobs_.push_back(std::move(task));
  if (!spare_.empty()) {
    block = std::move(spare_.back());
    spare_.pop_back();
  } else {
    block = byte_buffer(block_size + block_size / 4);
  }
  changed_.notify_all();
  return true;
}

bool part_compressor::take(byte_buffer& block) { return submit(block, false); }

std::optional<compressed_part> part_compressor::finish(byte_buffer& last_block) {
  if (!submit(last_block, true)) return std::nullopt;
  std::unique_lock lock(mutex_);
  // A block being handed over has left the queue but not yet reached the sink.
  while ((!jobs_.empty() || handing_over_) && !failed_) {
    if (job* waiting = next_waiting())
      run(*waiting, *own_state_, lock);
    else
      changed_.wait(lock);
  }
  if (failed_) return std::nullopt;
  const compressed_part done = part_;
  part_ = {};
  dictionary_.clear();
  return done;
}

}  // namespace txt2csv
