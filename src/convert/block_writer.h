// Writes a block as its plan (block_plan.h) says, with few branches: a block
// that only turns separators into "," is copied in one step; any other is
// squeezed into place from its bytes and the bytes that go before them, 64
// at a time with AVX-512 VBMI2, 8 at a time by byte shuffles with SSSE3 (the
// SSE2, AVX2 and AVX-512 BW kernels), or copied in runs between the places
// that change (plain C++, and blocks with a single change).
#pragma once

#include <immintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "convert/block_plan.h"
#include "convert/byte_blocks.h"

namespace txt2csv::byte_blocks {

// At most what a block can give: each byte with two before it, and a
// vector's store of junk past that.
inline constexpr size_t block_output = 3 * block_size + block_size;

// The byte that goes before a byte in second_before: CR before the LF of a
// line break (or a CR made LF), '"' before a '"'.
constexpr char second_before_byte(char byte) { return byte == '"' ? '"' : '\r'; }

// Copies the block in runs from one changed place to the next, 64 bytes at a
// time (the junk past each run is overwritten by the next). With the
// separator "::", and "a,b" a field to quote:
//
//   bytes          a  ,  b  :  :  c
//   keep           1  1  1  1  .  1
//   commas         .  .  .  1  .  .
//   quote_before   1  .  .  1  .  .
//   changes        1  .  .  1  1  .    (the quotes, and where dropped bytes begin)
//   written        "a,b",c            ("  a,b  "  ,  c: four runs)
template <class lanes>
[[gnu::always_inline]] inline size_t write_in_runs(char* out, const char* at,
                                                   const block_plan& plan) {
  const std::uint64_t dropped = ~plan.keep;
  std::uint64_t changes = plan.quote_before | plan.second_before | (dropped & ~(dropped << 1));
  // The block with its replacements made once, and 64 bytes after it to
  // copy the last run from.
  char replaced[2 * block_size];
  lanes::copy_replacing(replaced, at, plan.commas, ',');
  if (plan.line_feeds) lanes::copy_replacing(replaced, replaced, plan.line_feeds, '\n');
  std::memcpy(replaced + block_size, at + block_size, block_size);
  char* to = out;
  unsigned from = 0;
  for (; changes; changes &= changes - 1) {
    const unsigned place = static_cast<unsigned>(std::countr_zero(changes));
    std::memcpy(to, replaced + from, block_size);
    to += place - from;
    from = place;
    if ((dropped >> place) & 1) {
      from = place + static_cast<unsigned>(std::countr_one(dropped >> place));
      continue;
    }
    const unsigned quote = (plan.quote_before >> place) & 1;
    const unsigned second = (plan.second_before >> place) & 1;
    to[0] = '"';
    to[quote] = second_before_byte(at[place]);
    to += quote + second;
  }
  std::memcpy(to, replaced + from, block_size);
  return static_cast<size_t>(to - out) + (block_size - from);
}

// The VBMI2 writer lays out three bytes for every byte of the block: a '"',
// the byte that may go before it ('"' or CR), and the byte itself, 192 in
// all (or two, when no byte needs both before it); VBMI's two-vector
// permute builds them, 64 at a time, and VBMI2's compress keeps those the
// plan wants, packed together. The masks of what to keep are the plan's
// masks interleaved, with BMI2's deposit:
//
//   bytes           a  "  |  b
//   quote_before    1  .  .  .
//   second_before   .  1  .  .
//   keep            1  1  1  1
//   laid out        " " a  " " "  " " ,  " " b
//   kept            1 . 1  . 1 1  . . 1  . . 1   ->  "a""",b
namespace vbmi2_layout {

// Which of the 192 bytes each of the plan's masks lands on, for each third:
// bit k of a mask for byte j of the block lands on byte 3j, 3j + 1, 3j + 2.
struct third {
  unsigned first_byte[3];        // of the block, for the quote, second and kept bytes
  std::uint64_t deposit[3];      // the bits of the third they go to
};

constexpr std::uint64_t every_third(unsigned from) {
  std::uint64_t bits = 0;
  for (unsigned bit = from; bit < 64; bit += 3) bits |= std::uint64_t{1} << bit;
  return bits;
}

// Byte 3j + kind of the layout is in the third (3j + kind) / 64.
constexpr third thirds[3] = {
    {{0, 0, 0}, {every_third(0), every_third(1), every_third(2)}},
    {{22, 21, 21}, {every_third(2), every_third(0), every_third(1)}},
    {{43, 43, 42}, {every_third(1), every_third(2), every_third(0)}},
};

// For each byte of a third, where the permute takes it from: byte j of the
// block (0 to 63) or byte j of the second-byte vector (64 to 127); the quote
// bytes are put in after.
struct index_table {
  char bytes[64];
};

constexpr index_table indexes(unsigned which) {
  index_table table{};
  for (unsigned k = 0; k < 64; ++k) {
    const unsigned laid = 64 * which + k;
    const unsigned byte = laid / 3;
    table.bytes[k] = static_cast<char>(laid % 3 == 2 ? byte : laid % 3 == 1 ? 64 + byte : 0);
  }
  return table;
}
inline constexpr index_table index_tables[3] = {indexes(0), indexes(1), indexes(2)};

// Most blocks need at most one byte before any byte: then two bytes each
// are laid out, the one before (from the second vector) and the byte.
constexpr index_table pair_indexes(unsigned which) {
  index_table table{};
  for (unsigned k = 0; k < 64; ++k) {
    const unsigned laid = 64 * which + k;
    table.bytes[k] = static_cast<char>(laid % 2 == 1 ? laid / 2 : 64 + laid / 2);
  }
  return table;
}
inline constexpr index_table pair_index_tables[2] = {pair_indexes(0), pair_indexes(1)};
inline constexpr std::uint64_t even_bits = 0x5555555555555555ULL;

}  // namespace vbmi2_layout

[[gnu::target(TXT2CSV_VBMI2_TARGET)]] inline size_t write_block_vbmi2(
    char* out, const char* at, const block_plan& plan) {
  __m512i bytes =
      _mm512_mask_blend_epi8(plan.commas, _mm512_loadu_si512(at), _mm512_set1_epi8(','));
  if ((plan.quote_before | plan.second_before) == 0) {
    if (plan.keep == ~std::uint64_t{0}) {
      _mm512_storeu_si512(out, bytes);
      return block_size;
    }
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(plan.keep, bytes));
    return static_cast<size_t>(std::popcount(plan.keep));
  }
  bytes = _mm512_mask_blend_epi8(plan.line_feeds, bytes, _mm512_set1_epi8('\n'));
  const __m512i quotes = _mm512_set1_epi8('"');
  const __m512i seconds =
      _mm512_mask_blend_epi8(_mm512_cmpeq_epi8_mask(bytes, quotes), _mm512_set1_epi8('\r'), quotes);
  char* to = out;
  if ((plan.quote_before & plan.second_before) == 0) {
    const __m512i before = _mm512_mask_blend_epi8(plan.quote_before, seconds, quotes);
    const std::uint64_t any_before = plan.quote_before | plan.second_before;
#pragma GCC unroll 2
    for (unsigned half = 0; half < 2; ++half) {
      const std::uint64_t kept = _pdep_u64(any_before >> (32 * half), vbmi2_layout::even_bits) |
                                 _pdep_u64(plan.keep >> (32 * half), vbmi2_layout::even_bits << 1);
      const __m512i laid = _mm512_permutex2var_epi8(
          bytes, _mm512_loadu_si512(vbmi2_layout::pair_index_tables[half].bytes), before);
      _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(kept, laid));
      to += std::popcount(kept);
    }
    return static_cast<size_t>(to - out);
  }
  const std::uint64_t masks[3] = {plan.quote_before, plan.second_before, plan.keep};
#pragma GCC unroll 3
  for (unsigned which = 0; which < 3; ++which) {
    const vbmi2_layout::third& third = vbmi2_layout::thirds[which];
    const std::uint64_t kept = _pdep_u64(masks[0] >> third.first_byte[0], third.deposit[0]) |
                               _pdep_u64(masks[1] >> third.first_byte[1], third.deposit[1]) |
                               _pdep_u64(masks[2] >> third.first_byte[2], third.deposit[2]);
    const __m512i laid = _mm512_mask_blend_epi8(
        third.deposit[0],
        _mm512_permutex2var_epi8(bytes, _mm512_loadu_si512(vbmi2_layout::index_tables[which].bytes),
                                 seconds),
        quotes);
    _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(kept, laid));
    to += std::popcount(kept);
  }
  return static_cast<size_t>(to - out);
}

// Without VBMI2 the same is done 8 bytes at a time with SSSE3's byte
// shuffle, which takes each byte of its result from the place a control
// byte names, from rows of control bytes picked by an 8-bit mask. A row of
// `packing` names the bytes a mask keeps, in order, packing them to the
// front; the 8 bytes are stored whole and the output moves on by the number
// kept. Here 8 bytes of a block with the separator "::", its first bytes
// made commas:
//
//   bytes   a  ,  :  b  c  ,  :  d       keep 1 1 . 1 1 1 . 1 (bits 0xBB)
//   row     0  1  3  4  5  7  -  -       stored  a , b c , d ? ?   (6 on)
//
// Bytes 8 to 15 of each row name the same bytes 8 on, to pack the upper
// half of a 16-byte vector with the same row.
//
// Bytes written before others are laid out first: each byte of the block
// with the byte that may go before it, in pairs, as in the VBMI2 writer. A
// row of `spreading` takes, from the 16 bytes of 8 pairs, each byte and the
// one before it where its bit of the mask says so:
//
//   pairs   ? a  ? ,  " b  " "  ? c  ...   before at bytes 2 and 3 (bits 0x0C)
//   row     1 3 4 5 6 7 9 ...              stored  a , " b " " c ...  (8 + 2 on)
namespace shuffle_rows {

// Each row says how far the output moves on, so that one index finds both;
// 32 bytes, so that a mask's byte shifted by 5 is its row's offset.
struct alignas(32) row {
  char picks[16];
  std::uint64_t size;
};

constexpr std::array<row, 256> packing = [] {
  std::array<row, 256> rows{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned kept = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (((mask >> bit) & 1) == 0) continue;
      rows[mask].picks[kept] = static_cast<char>(bit);
      rows[mask].picks[8 + kept] = static_cast<char>(8 + bit);
      ++kept;
    }
    rows[mask].size = kept;
  }
  return rows;
}();

constexpr std::array<row, 256> spreading = [] {
  std::array<row, 256> rows{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned written = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((mask >> bit) & 1) rows[mask].picks[written++] = static_cast<char>(2 * bit);
      rows[mask].picks[written++] = static_cast<char>(2 * bit + 1);
    }
    rows[mask].size = written;
  }
  return rows;
}();

}  // namespace shuffle_rows

// The row for bits 8k to 8k + 7 of `mask`: those bits moved to bits 5 to
// 12 are its offset, one shift and one and.
inline const shuffle_rows::row& row_for(const std::array<shuffle_rows::row, 256>& rows,
                                        std::uint64_t mask, unsigned k) {
  static_assert(sizeof(shuffle_rows::row) == 32);
  const std::uint64_t offset = (k == 0 ? mask << 5 : mask >> (8 * k - 5)) & (0xFF << 5);
  return *reinterpret_cast<const shuffle_rows::row*>(reinterpret_cast<const char*>(rows.data()) +
                                                     offset);
}

// Packs the bytes of one half of `bytes` that the row's mask keeps to `to`,
// and returns where the output goes on. Stores 8 bytes.
[[gnu::target(TXT2CSV_SSE2_TARGET)]] inline char* pack_half(char* to, __m128i bytes, unsigned half,
                                                            const shuffle_rows::row& row) {
  const __m128i picks = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.picks + 8 * half));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, picks));
  return to + row.size;
}

// Writes the 8 bytes of `pairs` and, where the row's mask says, the byte
// before each; returns where the output goes on. Stores 16 bytes.
[[gnu::target(TXT2CSV_SSE2_TARGET)]] inline char* spread_pairs(char* to, __m128i pairs,
                                                               const shuffle_rows::row& row) {
  const __m128i picks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.picks));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(pairs, picks));
  return to + row.size;
}

// The 16 bytes of `bytes` each after the byte that may go before it, in two
// vectors of 8 pairs. In CR LF text that is always '"' (a quote that opens or
// closes a field, or doubles a '"'). In LF text it is CR before a line's LF
// and '"' before any other byte (no quote goes before an LF alone: the
// closing quote before a line break has the CR too, and the run writer
// takes that). In CR text, whose line breaks are made LF, '"' where a quote
// goes or before a '"', and CR elsewhere.
template <line_end breaks>
[[gnu::target(TXT2CSV_SSE2_TARGET), gnu::always_inline]] inline void lay_out_pairs(
    __m128i (&pairs)[2], __m128i bytes, std::uint16_t quote_before) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr_not_quote = _mm_set1_epi8('"' ^ '\r');
  __m128i before = quote;
  if constexpr (breaks == line_end::lf) {
    before = _mm_xor_si128(quote,
                           _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), cr_not_quote));
  } else if constexpr (breaks == line_end::cr) {
    const __m128i quotes =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), sse2::byte_mask(quote_before));
    before = _mm_xor_si128(quote, _mm_andnot_si128(quotes, cr_not_quote));
  }
  pairs[0] = _mm_unpacklo_epi8(before, bytes);
  pairs[1] = _mm_unpackhi_epi8(before, bytes);
}

// Each of the 64 bits of the low half of `masks`, then each of the high
// half, followed by a 0 bit: two 128-bit masks whose bit 2i is bit i.
// Each half byte looks up its 4 bits spread out (a shuffle of a 16-byte
// table), and the spread halves of each byte are interleaved:
//
//   byte       0x1D: halves D (1101) and 1 (0001)
//   spread     D: 01 01 00 01 (0x51)   1: 00 00 00 01 (0x01)
//   result     0x0151
[[gnu::target(TXT2CSV_SSE2_TARGET)]] inline void spread_bits(__m128i (&spread)[2], __m128i masks) {
  const __m128i table = _mm_setr_epi8(0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15, 0x40, 0x41,
                                      0x44, 0x45, 0x50, 0x51, 0x54, 0x55);
  const __m128i low_halves = _mm_and_si128(masks, _mm_set1_epi8(0x0F));
  const __m128i high_halves = _mm_and_si128(_mm_srli_epi16(masks, 4), _mm_set1_epi8(0x0F));
  const __m128i low = _mm_shuffle_epi8(table, low_halves);
  const __m128i high = _mm_shuffle_epi8(table, high_halves);
  spread[0] = _mm_unpacklo_epi8(low, high);
  spread[1] = _mm_unpackhi_epi8(low, high);
}

// A block that drops bytes or writes one before some, none both: bytes that
// are only dropped are packed; bytes with only some written before them are
// spread; a block with both lays out its pairs and packs them by the masks
// of what goes before and what is kept, interleaved (spread_bits):
//
//   bytes           ,  :  :  b      (separator "::", the field "," quoted)
//   with commas     ,  ,  :  b
//   before          1  1  .  .      (quotes)
//   keep            1  1  .  1
//   before spread   1 .  1 .  . .  . .
//   keep spread,
//   shifted by 1    . 1  . 1  . .  . 1
//   interleaved     1 1  1 1  . .  . 1
//   pairs           " ,  " ,  ? :  ? b   ->  ",",b   (? a CR, not kept)
template <line_end breaks>
[[gnu::target(TXT2CSV_SSE2_TARGET)]] inline size_t write_by_shuffles(char* out,
                                                                     const char* replaced,
                                                                     const block_plan& plan) {
  const auto load = [](const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const std::uint64_t before = plan.quote_before | plan.second_before;
  char* to = out;
  if (before == 0) {
#pragma GCC unroll 4
    for (unsigned part = 0; part < 4; ++part) {
      const __m128i bytes = load(replaced + 16 * part);
      to = pack_half(to, bytes, 0, row_for(shuffle_rows::packing, plan.keep, 2 * part));
      to = pack_half(to, bytes, 1, row_for(shuffle_rows::packing, plan.keep, 2 * part + 1));
    }
    return static_cast<size_t>(to - out);
  }
  if (plan.keep == ~std::uint64_t{0}) {
#pragma GCC unroll 4
    for (unsigned part = 0; part < 4; ++part) {
      __m128i pairs[2];
      lay_out_pairs<breaks>(pairs, load(replaced + 16 * part),
                            static_cast<std::uint16_t>(plan.quote_before >> 16 * part));
      to = spread_pairs(to, pairs[0], row_for(shuffle_rows::spreading, before, 2 * part));
      to = spread_pairs(to, pairs[1], row_for(shuffle_rows::spreading, before, 2 * part + 1));
    }
    return static_cast<size_t>(to - out);
  }
  __m128i spread[2];
  spread_bits(spread,
              _mm_set_epi64x(static_cast<long long>(plan.keep), static_cast<long long>(before)));
  alignas(16) unsigned char pair_masks[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(pair_masks),
                  _mm_or_si128(spread[0], _mm_add_epi8(spread[1], spread[1])));
#pragma GCC unroll 4
  for (unsigned part = 0; part < 4; ++part) {
    __m128i pairs[2];
    lay_out_pairs<breaks>(pairs, load(replaced + 16 * part),
                          static_cast<std::uint16_t>(plan.quote_before >> 16 * part));
#pragma GCC unroll 4
    for (unsigned quarter = 0; quarter < 4; ++quarter)
      to = pack_half(to, pairs[quarter / 2], quarter % 2,
                     shuffle_rows::packing[pair_masks[4 * part + quarter]]);
  }
  return static_cast<size_t>(to - out);
}

// A block that is not copied whole: with VBMI2 squeezed into place; with the
// other vector lanes by shuffles, or in runs where a byte has both a quote
// and another byte before it (a quoted field that starts with '"', a quote
// before a line's CR LF); with plain C++ in runs.
template <class lanes, line_end breaks>
[[gnu::always_inline]] inline size_t write_edited_block(char* out, const char* at,
                                                        const block_plan& plan) {
  if constexpr (std::is_same_v<lanes, avx512_vbmi2>) {
    return write_block_vbmi2(out, at, plan);
  } else if constexpr (!std::is_same_v<lanes, scalar>) {
    if ((plan.quote_before & plan.second_before) == 0) [[likely]] {
      // Aligned for the AVX-512 lanes' whole-block store (which GCC's
      // AddressSanitizer also mistakes on a stack buffer aligned less).
      alignas(64) char replaced[block_size];
      lanes::copy_replacing(replaced, at, plan.commas, ',');
      if (plan.line_feeds) lanes::copy_replacing(replaced, replaced, plan.line_feeds, '\n');
      return write_by_shuffles<breaks>(out, replaced, plan);
    }
  }
  return write_in_runs<lanes>(out, at, plan);
}

// Any block.
template <class lanes, line_end breaks>
[[gnu::always_inline]] inline size_t write_block(char* out, const char* at,
                                                 const block_plan& plan) {
  if ((plan.quote_before | plan.second_before | ~plan.keep) == 0) {
    lanes::copy_replacing(out, at, plan.commas, ',');
    return block_size;
  }
  return write_edited_block<lanes, breaks>(out, at, plan);
}

}  // namespace txt2csv::byte_blocks
