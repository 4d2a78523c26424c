#include "convert/block_walk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "convert/block_plan.h"
#include "convert/block_writer.h"
#include "convert/byte_blocks.h"

namespace txt2csv {

namespace {

using namespace byte_blocks;

class block_conversion final : public detail::table_conversion {
  struct walk_state {
    walk_carry carry;
    // Where the field being read starts in the output; for one written with
    // quotes, which is never mended, the output's end. And how many bytes of
    // the input it has taken so far (those of a field without quotes are
    // written as they are).
    size_t field_start = 0;
    size_t field_length = 0;
    bool text_ended = false;
  };

 public:
  block_conversion(std::string separator, text_encoding encoding, line_end breaks,
                   std::string_view table_start, table_sink sink, kernel lanes)
      : table_conversion(std::move(sink), table_start),
        separator_(std::move(separator)),
        probe_(probe_of(separator_)),
        shape_(shape_of(separator_)),
        convert_(converter_for(lanes, breaks, separator_.size() == 1,
                               encoding == text_encoding::gbk)) {
    state_.field_start = output_.size();
  }

  void write(std::string_view chunk) override {
    if (state_.text_ended) return;
    // Bytes held back from the last chunk first, topped up from this one
    // until they make whole blocks.
    if (!held_.empty()) {
      const size_t taken = std::min(chunk.size(), 2 * reach - held_.size());
      held_.append(chunk.substr(0, taken));
      const size_t done = (this->*convert_)(held_.data(), held_.size());
      const size_t rest = held_.size() - done;
      if (state_.text_ended) {
        held_.clear();
        return;
      }
      if (rest > taken) {
        held_.erase(0, done);
        return;
      }
      held_.clear();
      chunk.remove_prefix(taken - rest);
    }
    const size_t done = (this->*convert_)(chunk.data(), chunk.size());
    held_.assign(state_.text_ended ? std::string_view() : chunk.substr(done));
  }

  bool text_ended() const override { return state_.text_ended; }
  bool line_end_disproved() const override { return state_.carry.crlf_seen; }

  void finish() override {
    // The last bytes, followed by NUL, which ends the text there.
    if (!state_.text_ended) {
      std::string padded = held_;
      padded.resize(held_.size() + reach, '\0');
      (this->*convert_)(padded.data(), padded.size());
      state_.text_ended = false;  // that NUL is not the text's
    }
    held_.clear();
    // The rest after the last line break is a line when a field has begun,
    // even an empty one after a separator.
    walk_carry& carry = state_.carry;
    const bool after_separator = field_after_separator();
    if (carry.field_quoted) {
      output_.append("\"");
      output_.append(row_break);
    } else if (after_separator || state_.field_start != output_.size()) {
      if (after_separator && state_.field_start == output_.size())
        output_.take_back_last();  // no empty last field
      output_.append(row_break);
    }
    carry.field_quoted = 0;
    state_.field_start = output_.size();
    output_.flush(output_.size());
  }

 private:
  // Bytes from a block's start that its conversion may read: the block, the
  // longest separator after its last byte, and 64 for copying its last run.
  static constexpr size_t reach = 2 * block_size;
  static constexpr size_t blocks_per_batch = 64;

  using converter = size_t (block_conversion::*)(const char*, size_t);

  // The converter of each kernel, line end, kind of separator (one byte, or
  // any other) and encoding.
  static converter converter_for(kernel lanes, line_end breaks, bool one_byte, bool gbk) {
    switch (breaks) {
      case line_end::lf: return converter_for<line_end::lf>(lanes, one_byte, gbk);
      case line_end::cr: return converter_for<line_end::cr>(lanes, one_byte, gbk);
      case line_end::crlf: break;
    }
    return converter_for<line_end::crlf>(lanes, one_byte, gbk);
  }

  template <line_end breaks>
  static converter converter_for(kernel lanes, bool one_byte, bool gbk) {
    if (one_byte)
      return gbk ? converter_for<breaks, true, true>(lanes)
                 : converter_for<breaks, true, false>(lanes);
    return gbk ? converter_for<breaks, false, true>(lanes)
               : converter_for<breaks, false, false>(lanes);
  }

  template <line_end breaks, bool one_byte, bool gbk>
  static converter converter_for(kernel lanes) {
    switch (lanes) {
      case kernel::avx512vbmi2: return &block_conversion::convert_vbmi2<breaks, one_byte, gbk>;
      case kernel::avx512bw: return &block_conversion::convert_avx512<breaks, one_byte, gbk>;
      case kernel::avx2: return &block_conversion::convert_avx2<breaks, one_byte, gbk>;
      case kernel::sse2: return &block_conversion::convert_sse2<breaks, one_byte, gbk>;
      case kernel::scalar:
      case kernel::byte_walk: break;
    }
    return &block_conversion::convert_scalar<breaks, one_byte, gbk>;
  }

  // Flattened: the compiler inlines no function that uses wider lanes into
  // one that does not.
  template <line_end breaks, bool one_byte, bool gbk>
  [[gnu::flatten]] size_t convert_scalar(const char* at, size_t size) {
    return convert_blocks<scalar, breaks, one_byte, gbk>(at, size);
  }
  template <line_end breaks, bool one_byte, bool gbk>
  [[gnu::target(TXT2CSV_SSE2_TARGET), gnu::flatten]] size_t convert_sse2(const char* at,
                                                                          size_t size) {
    return convert_blocks<sse2, breaks, one_byte, gbk>(at, size);
  }
  template <line_end breaks, bool one_byte, bool gbk>
  [[gnu::target(TXT2CSV_AVX2_TARGET), gnu::flatten]] size_t convert_avx2(const char* at,
                                                                          size_t size) {
    return convert_blocks<avx2, breaks, one_byte, gbk>(at, size);
  }
  template <line_end breaks, bool one_byte, bool gbk>
  [[gnu::target(TXT2CSV_AVX512_TARGET), gnu::flatten]] size_t convert_avx512(const char* at,
                                                                              size_t size) {
    return convert_blocks<avx512, breaks, one_byte, gbk>(at, size);
  }
  template <line_end breaks, bool one_byte, bool gbk>
  [[gnu::target(TXT2CSV_VBMI2_TARGET), gnu::flatten]] size_t convert_vbmi2(const char* at,
                                                                            size_t size) {
    return convert_blocks<avx512_vbmi2, breaks, one_byte, gbk>(at, size);
  }

  // Converts the blocks that can look as far as they need; returns the bytes done.
  template <class lanes, line_end breaks, bool one_byte, bool gbk>
  [[gnu::always_inline]] size_t convert_blocks(const char* at, size_t size) {
    const char* block = at;
    while (static_cast<size_t>(at + size - block) >= reach && !state_.text_ended) {
      if (output_.size() >= table_output::flush_size) flush_finished_fields();
      const size_t whole_blocks = static_cast<size_t>(at + size - block - reach) / block_size + 1;
      const size_t batch = std::min(whole_blocks, blocks_per_batch);
      output_.reserve(batch * (block_output + 1));
      // Copies the compiler can keep in registers: the output may alias members.
      walk_carry carry = state_.carry;
      char* const table = output_.data();
      char* to = table + output_.size();
      // Where the field being read starts in the input, as an address (its
      // bytes before the batch may be in an earlier chunk, never read).
      std::uintptr_t field = address(block) - state_.field_length;
      const separator_probe probe = probe_;
      const separator_shape shape = shape_;
      const char* text_end = block + batch * block_size;
      while (block != text_end) {
        __builtin_prefetch(block + 1024);
        const block_plan plan =
            plan_block<lanes, breaks, one_byte, gbk>(block, probe, shape, carry);
        if (plan.whole) [[likely]] {
          if (plan.field_starts) field = address(block) + last_bit(plan.field_starts);
          lanes::copy_replacing(to, block, plan.commas, ',');
          to += block_size;
          block += block_size;
          continue;
        }
        write_block<lanes, breaks>(block, plan, table, to, field, address(at));
        if (plan.field_starts) field = address(block) + last_bit(plan.field_starts);
        if (plan.text_end < block_size) [[unlikely]] {
          state_.text_ended = true;
          text_end = block + plan.text_end;
          block += block_size;
          break;
        }
        block += block_size;
      }
      // The field being read is written as it was read, unless it is quoted;
      // one that starts with the next block starts where the output ends.
      state_.carry = carry;
      state_.field_length = address(text_end) - field;
      state_.field_start = static_cast<size_t>(to - table);
      if (carry.field_start == 0 && carry.field_quoted == 0)
        state_.field_start -= state_.field_length;
      output_.resize(static_cast<size_t>(to - table));
    }
    return static_cast<size_t>(block - at);
  }

  static std::uintptr_t address(const char* at) { return reinterpret_cast<std::uintptr_t>(at); }

  // Writes the block at `at` to `to` as its plan says, and moves `to` past
  // it. The field begun before the block starts at address `field` in the
  // input, whose bytes from address `input` on are at hand. The output has
  // room for the block.
  template <class lanes, line_end breaks>
  [[gnu::always_inline]] static void write_block(const char* at, const block_plan& plan,
                                                 const char* table, char*& to,
                                                 std::uintptr_t field, std::uintptr_t input) {
    if (plan.mend) [[unlikely]] {
      // A separator's "," is the last byte written for it.
      if (plan.take_back_comma && to != table && to[-1] == ',') --to;
      if (plan.quote_open_field) {
        // The field began before the block with nothing to quote, so it is
        // written as it was read. Most such fields are short and at hand:
        // written again from the input one byte on, a block's length at once
        // (the output has room for a block past its end), rather than read
        // back from output just written.
        const size_t moved = address(at) - field;
        char* const start = to - moved;
        if (moved <= block_size && field >= input)
          std::memcpy(start + 1, at - moved, block_size);
        else
          std::memmove(start + 1, start, moved);
        *start = '"';
        ++to;
      }
    }
    if ((plan.quote_before | plan.second_before | ~plan.keep) == 0) {
      lanes::copy_replacing(to, at, plan.commas, ',');
      to += block_size;
    } else {
      to += write_edited_block<lanes, breaks>(to, at, plan);
    }
  }

  // Whether the field being read, or about to start, follows a separator:
  // then the "," written for it stands right before it.
  bool field_after_separator() {
    return state_.field_start > 0 && output_.data()[state_.field_start - 1] == ',';
  }

  // Everything before the field being read (and the "," before it) is final.
  void flush_finished_fields() {
    const size_t keep =
        std::min(state_.field_start - (field_after_separator() ? 1 : 0), output_.size());
    output_.flush(keep);
    state_.field_start -= keep;
  }

  const std::string separator_;
  const separator_probe probe_;
  const separator_shape shape_;
  const converter convert_;
  std::string held_;  // input bytes that wait for the rest of their block
  walk_state state_;
};

}  // namespace

std::unique_ptr<detail::table_conversion> make_block_walk(std::string separator,
                                                          text_encoding encoding, line_end breaks,
                                                          std::string_view table_start,
                                                          table_sink sink, kernel lanes) {
  return std::make_unique<block_conversion>(std::move(separator), encoding, breaks, table_start,
                                            std::move(sink), lanes);
}

}  // namespace txt2csv
