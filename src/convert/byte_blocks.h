// The streaming converter looks at its input 64 bytes at a time, one bit per
// byte for each class of byte it cares about. The lane sets below find those
// bits with plain C++ (the definition the others are checked against), SSE2
// (with SSSE3), AVX2 or AVX-512; kernels.h chooses among them at run time.
//
// Bits are numbered in text order: bit i stands for byte i of the block. In
// the examples a mask is written in text order too, byte 0 first, so that it
// lines up with the bytes above it.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace txt2csv::byte_blocks {

// What the kernels are compiled for, beyond x86-64: each is chosen only
// where the processor has all of it.
#define TXT2CSV_SSE2_TARGET "ssse3"
#define TXT2CSV_AVX2_TARGET "avx2,bmi"
#define TXT2CSV_AVX512_TARGET "avx512f,avx512bw,bmi"
#define TXT2CSV_VBMI2_TARGET "avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"

inline constexpr size_t block_size = 64;

constexpr std::uint64_t bits_below(unsigned position) {
  return position >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << position) - 1;
}

// The highest set bit of `bits`, which are not all clear.
constexpr unsigned last_bit(std::uint64_t bits) {
  return 63 - static_cast<unsigned>(std::countl_zero(bits));
}

// A byte of 0x80 or more begins a two-byte GBK character unless it is itself
// the second byte of one, so a byte is a second byte exactly when it follows
// a run of odd length of such bytes. `carry` says whether the byte before the
// block began a character; it is updated for the next block.
//
//   bytes    a  81 7C b  B0 A1 C4 E3 81 81 81 c
//   high     .  1  .  .  1  1  1  1  1  1  1  .
//   second   .  .  1  .  .  1  .  1  .  1  .  1
//
// The same pairing serves any mask whose set bits each take the next bit
// with them: runs of candidate matches of "||" pair off the same way.
constexpr std::uint64_t second_bytes(std::uint64_t high, std::uint64_t& carry) {
  constexpr std::uint64_t odd_bits = 0xAAAAAAAAAAAAAAAAULL;
  const std::uint64_t may_begin = high & ~carry;
  // A run starting on an even bit leaves the odd bits of (run << 1) - run.
  const std::uint64_t begins_or_follows = (((may_begin << 1) | odd_bits) - may_begin) ^ odd_bits;
  const std::uint64_t second = begins_or_follows ^ (high | carry);
  carry = (begins_or_follows & high) >> 63;
  return second;
}

// The longest run of bytes compared at once (run_equal).
inline constexpr unsigned compared_run = 8;

// Each lane set gives, for the 64 bytes from `at`, the bits of the bytes of
// 0x80 or more, of the bytes equal to one byte, and of those where a run of
// up to 8 given bytes begins (the compares of the block shifted by k with
// byte k, and-ed before they become bits); whether a NUL is among them; and
// copies 64 bytes with those at the bits of `where` turned into `with`:
//
//   from   a  |  b  |  |  c
//   where  .  1  .  1  1  .
//   to     a  ,  b  ,  ,  c
struct scalar {
  static std::uint64_t high(const char* at) {
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < block_size; ++i)
      bits |= std::uint64_t{static_cast<unsigned char>(at[i]) >= 0x80} << i;
    return bits;
  }
  static std::uint64_t equal(const char* at, char byte) {
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < block_size; ++i) bits |= std::uint64_t{at[i] == byte} << i;
    return bits;
  }
  static std::uint64_t run_equal(const char* at, const char* bytes, unsigned count) {
    std::uint64_t bits = equal(at, bytes[0]);
    for (unsigned k = 1; k < count; ++k) bits &= equal(at + k, bytes[k]);
    return bits;
  }
  static bool any_nul(const char* at) { return equal(at, '\0') != 0; }
  static std::uint64_t special_or_nul(const char* at) {
    return equal(at, ',') | equal(at, '"') | equal(at, '\r') | equal(at, '\n') | equal(at, '\0');
  }
  static void copy_replacing(char* to, const char* from, std::uint64_t where, char with) {
    char bytes[block_size];
    std::memcpy(bytes, from, block_size);
    for (unsigned i = 0; i < block_size; ++i)
      if ((where >> i) & 1) bytes[i] = with;
    std::memcpy(to, bytes, block_size);
  }
};

// The bytes that force quotes (, " CR LF) and NUL each have a low half of
// their own (C, 2, D, A, 0), so one table look-up by the low half gives the
// only byte of the five that can stand there; a byte is one of them when it
// equals what it looks up. Other halves look up FF, which no byte of such a
// low half equals, and the shuffle looks up 0 for a byte of 0x80 or more.
//
//   bytes      a  ,  "  b  \r \n 0  B0
//   low half   1  C  2  2  D  A  0  0
//   looked up  FF 2C 22 22 0D 0A 00 00
//   equal      .  1  1  .  1  1  .  .
// The table once for each 16 bytes a shuffle looks up in.
struct low_half_table {
  char bytes[64];
};
constexpr low_half_table special_by_low_half = [] {
  constexpr char table[16] = {'\0',   '\xFF', '"',    '\xFF', '\xFF', '\xFF', '\xFF', '\xFF',
                              '\xFF', '\xFF', '\n',   '\xFF', ',',    '\r',   '\xFF', '\xFF'};
  low_half_table repeated{};
  for (unsigned i = 0; i < 64; ++i) repeated.bytes[i] = table[i % 16];
  return repeated;
}();

// SSE2 with SSSE3's byte shuffle, which Intel's processors have had since
// the Core 2 (2006) and AMD's since Bulldozer and Bobcat (2011).
struct sse2 {
  [[gnu::target(TXT2CSV_SSE2_TARGET)]] static std::uint64_t high(const char* at) {
    std::uint64_t bits = 0;
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) bits |= bits_of(load(at + 16 * part), part);
    return bits;
  }
  [[gnu::target(TXT2CSV_SSE2_TARGET)]] static std::uint64_t equal(const char* at, char byte) {
    const __m128i match = _mm_set1_epi8(byte);
    std::uint64_t bits = 0;
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part)
      bits |= bits_of(_mm_cmpeq_epi8(load(at + 16 * part), match), part);
    return bits;
  }
  [[gnu::target(TXT2CSV_SSE2_TARGET)]] static std::uint64_t run_equal(const char* at,
                                                                      const char* bytes,
                                                                      unsigned count) {
    __m128i matches[4];
    const __m128i first = _mm_set1_epi8(bytes[0]);
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part)
      matches[part] = _mm_cmpeq_epi8(load(at + 16 * part), first);
#pragma GCC unroll 8
    for (unsigned k = 1; k < compared_run; ++k) {
      if (k == count) break;
      const __m128i byte = _mm_set1_epi8(bytes[k]);
#pragma GCC unroll 4
      for (int part = 0; part < 4; ++part)
        matches[part] =
            _mm_and_si128(matches[part], _mm_cmpeq_epi8(load(at + k + 16 * part), byte));
    }
    std::uint64_t bits = 0;
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) bits |= bits_of(matches[part], part);
    return bits;
  }
  [[gnu::target(TXT2CSV_SSE2_TARGET)]] static bool any_nul(const char* at) {
    const __m128i least = _mm_min_epu8(_mm_min_epu8(load(at), load(at + 16)),
                                       _mm_min_epu8(load(at + 32), load(at + 48)));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0;
  }
  [[gnu::target(TXT2CSV_SSE2_TARGET)]] static std::uint64_t special_or_nul(const char* at) {
    const __m128i table = load(special_by_low_half.bytes);
    std::uint64_t bits = 0;
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = load(at + 16 * part);
      bits |= bits_of(_mm_cmpeq_epi8(_mm_shuffle_epi8(table, bytes), bytes), part);
    }
    return bits;
  }

  [[gnu::target(TXT2CSV_SSE2_TARGET)]] static void copy_replacing(char* to, const char* from,
                                                                 std::uint64_t where, char with) {
    const __m128i replacement = _mm_set1_epi8(with);
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = load(from + 16 * part);
      const __m128i chosen = byte_mask(static_cast<std::uint16_t>(where >> (16 * part)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * part),
                       _mm_or_si128(_mm_and_si128(chosen, replacement),
                                    _mm_andnot_si128(chosen, bytes)));
    }
  }

  // Byte i all ones when bit i is set: each byte takes the byte of `bits`
  // it stands in, and keeps its own bit of it.
  //
  //   bits                  0x0105 (bits 0, 2 and 8)
  //   spread, byte by byte  05 05 05 05 05 05 05 05 01 01 01 01 01 01 01 01
  //   and 01 02 04 08 ...   01 00 04 00 00 00 00 00 01 00 00 00 00 00 00 00
  //   equal to the bit      FF 00 FF 00 00 00 00 00 FF 00 00 00 00 00 00 00
  [[gnu::target(TXT2CSV_SSE2_TARGET)]] static __m128i byte_mask(std::uint16_t bits) {
    const __m128i spread = _mm_shuffle_epi8(
        _mm_cvtsi32_si128(bits), _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m128i bit = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    return _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit);
  }

  // Each 64-bit half with its bits in the opposite order, bit i becoming
  // bit 63 - i: its bytes reversed by a shuffle, and the bits of each byte by
  // looking up each half of it in a table of halves reversed.
  //
  //   byte            0x1D: halves 1 and D
  //   halves reversed 8 and B, swapped: 0xB8
  [[gnu::target(TXT2CSV_SSE2_TARGET)]] static __m128i reverse_bits(__m128i halves) {
    const __m128i bytes = _mm_shuffle_epi8(
        halves, _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
    const __m128i low = _mm_and_si128(bytes, _mm_set1_epi8(0x0F));
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
    const __m128i reversed = _mm_setr_epi8(0x0, 0x8, 0x4, 0xC, 0x2, 0xA, 0x6, 0xE, 0x1, 0x9, 0x5,
                                           0xD, 0x3, 0xB, 0x7, 0xF);
    return _mm_or_si128(_mm_slli_epi16(_mm_shuffle_epi8(reversed, low), 4),
                        _mm_shuffle_epi8(reversed, high));
  }

 private:
  [[gnu::target(TXT2CSV_SSE2_TARGET)]] static __m128i load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }

  // The sign bits of the bytes of the given 16 of the 64.
  [[gnu::target(TXT2CSV_SSE2_TARGET)]] static std::uint64_t bits_of(__m128i bytes, int part) {
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(bytes))} << (16 * part);
  }
};

struct avx2 {
  [[gnu::target("avx2")]] static std::uint64_t high(const char* at) {
    return bits_of(load(at)) | bits_of(load(at + 32)) << 32;
  }
  [[gnu::target("avx2")]] static std::uint64_t equal(const char* at, char byte) {
    const __m256i match = _mm256_set1_epi8(byte);
    return bits_of(_mm256_cmpeq_epi8(load(at), match)) |
           bits_of(_mm256_cmpeq_epi8(load(at + 32), match)) << 32;
  }
  [[gnu::target("avx2")]] static std::uint64_t run_equal(const char* at, const char* bytes,
                                                         unsigned count) {
    const __m256i first = _mm256_set1_epi8(bytes[0]);
    __m256i low = _mm256_cmpeq_epi8(load(at), first);
    __m256i high = _mm256_cmpeq_epi8(load(at + 32), first);
#pragma GCC unroll 8
    for (unsigned k = 1; k < compared_run; ++k) {
      if (k == count) break;
      const __m256i byte = _mm256_set1_epi8(bytes[k]);
      low = _mm256_and_si256(low, _mm256_cmpeq_epi8(load(at + k), byte));
      high = _mm256_and_si256(high, _mm256_cmpeq_epi8(load(at + k + 32), byte));
    }
    return bits_of(low) | bits_of(high) << 32;
  }
  [[gnu::target("avx2")]] static bool any_nul(const char* at) {
    const __m256i least = _mm256_min_epu8(load(at), load(at + 32));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) != 0;
  }
  [[gnu::target("avx2")]] static std::uint64_t special_or_nul(const char* at) {
    const __m256i table = load(special_by_low_half.bytes);
    const __m256i low = load(at);
    const __m256i high = load(at + 32);
    return bits_of(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, low), low)) |
           bits_of(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, high), high)) << 32;
  }

  [[gnu::target("avx2")]] static void copy_replacing(char* to, const char* from,
                                                     std::uint64_t where, char with) {
    const __m256i replacement = _mm256_set1_epi8(with);
#pragma GCC unroll 2
    for (int part = 0; part < 2; ++part) {
      const __m256i chosen = byte_mask(static_cast<std::uint32_t>(where >> (32 * part)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32 * part),
                          _mm256_blendv_epi8(load(from + 32 * part), replacement, chosen));
    }
  }

 private:
  [[gnu::target("avx2")]] static __m256i load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  [[gnu::target("avx2")]] static std::uint64_t bits_of(__m256i mask) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(mask));
  }
  // Byte i all ones when bit i is set, as in sse2::byte_mask: a shuffle
  // spreads byte k of `bits` over bytes 8k to 8k + 7.
  [[gnu::target("avx2")]] static __m256i byte_mask(std::uint32_t bits) {
    const __m256i spread = _mm256_shuffle_epi8(
        _mm256_set1_epi32(static_cast<int>(bits)),
        _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3,
                         3, 3, 3, 3, 3, 3, 3));
    const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
  }
};

// Its compares give the bits directly, and its blend takes them.
struct avx512 {
  [[gnu::target("avx512bw")]] static std::uint64_t high(const char* at) {
    return _mm512_movepi8_mask(_mm512_loadu_si512(at));
  }
  [[gnu::target("avx512bw")]] static std::uint64_t equal(const char* at, char byte) {
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), _mm512_set1_epi8(byte));
  }
  [[gnu::target("avx512bw")]] static std::uint64_t run_equal(const char* at, const char* bytes,
                                                             unsigned count) {
    __mmask64 bits = equal(at, bytes[0]);
#pragma GCC unroll 8
    for (unsigned k = 1; k < compared_run; ++k) {
      if (k == count) break;
      bits = _mm512_mask_cmpeq_epi8_mask(bits, _mm512_loadu_si512(at + k),
                                         _mm512_set1_epi8(bytes[k]));
    }
    return bits;
  }
  [[gnu::target("avx512bw")]] static bool any_nul(const char* at) {
    return _mm512_testn_epi8_mask(_mm512_loadu_si512(at), _mm512_loadu_si512(at)) != 0;
  }
  [[gnu::target("avx512bw")]] static std::uint64_t special_or_nul(const char* at) {
    const __m512i table = _mm512_loadu_si512(special_by_low_half.bytes);
    const __m512i bytes = _mm512_loadu_si512(at);
    return _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(table, bytes), bytes);
  }

  [[gnu::target("avx512bw")]] static void copy_replacing(char* to, const char* from,
                                                         std::uint64_t where, char with) {
    _mm512_storeu_si512(to, _mm512_mask_blend_epi8(where, _mm512_loadu_si512(from),
                                                   _mm512_set1_epi8(with)));
  }
};

// AVX-512 with VBMI and VBMI2, which can gather bytes from anywhere in two
// vectors and squeeze out the unwanted ones: the block writer's own.
struct avx512_vbmi2 : avx512 {
  // BMI2's bit deposit and extract.
  [[gnu::target("bmi2")]] static std::uint64_t deposit(std::uint64_t bits, std::uint64_t where) {
    return _pdep_u64(bits, where);
  }
  [[gnu::target("bmi2")]] static std::uint64_t extract(std::uint64_t bits, std::uint64_t where) {
    return _pext_u64(bits, where);
  }
};

struct separator_probe {
  // The first bytes held here, where no write to the table can be taken to
  // change them, so that they stay in registers.
  char first[compared_run] = {};
  unsigned length = 0;          // 0 to 63
  const char* bytes = nullptr;  // all of them
};

inline separator_probe probe_of(std::string_view separator) {
  separator_probe probe;
  for (size_t i = 0; i < separator.size() && i < compared_run; ++i)
    probe.first[i] = separator[i];
  probe.length = static_cast<unsigned>(separator.size());
  probe.bytes = separator.data();
  return probe;
}

// Where the separator's bytes all follow, found by comparing the block
// shifted by k bytes with its byte k, for every k, and keeping the bytes
// where all compares agree; here the separator "::" in a block:
//
//   bytes           a  :  :  :  b  :
//   equal to ":"    .  1  1  1  .  1
//   next equal ":"  1  1  1  .  1  ?   (the block from byte 1 on)
//   both            .  1  1  .  .  ?
//
// Matches may overlap ("::" at bytes 1 and 2); block_plan keeps the first.
// Bytes past the eighth are compared where the first eight matched. Looks
// at up to 63 bytes after the block.
template <class lanes, bool one_byte>
[[gnu::always_inline]] inline std::uint64_t separator_matches(const char* at,
                                                              const separator_probe& separator) {
  if (one_byte) return lanes::equal(at, separator.first[0]);
  if (separator.length == 0) return 0;
  const unsigned compared = separator.length < compared_run ? separator.length : compared_run;
  std::uint64_t matches = lanes::run_equal(at, separator.first, compared);
  if (separator.length > compared) [[unlikely]] {
    for (std::uint64_t left = matches; left; left &= left - 1) {
      const unsigned position = static_cast<unsigned>(std::countr_zero(left));
      if (std::memcmp(at + position + compared, separator.bytes + compared,
                      separator.length - compared) != 0)
        matches &= ~(std::uint64_t{1} << position);
    }
  }
  return matches;
}

}  // namespace txt2csv::byte_blocks
