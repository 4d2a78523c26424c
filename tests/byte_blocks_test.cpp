// The block walk's pieces against plain definitions: each lane set's
// classes and copies against the scalar one, the bit tricks against walks
// over the bits, and each writer against writing byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "convert/block_plan.h"
#include "convert/block_writer.h"
#include "convert/byte_blocks.h"
#include "convert/kernels.h"

namespace txt2csv::byte_blocks {
namespace {

using namespace std::string_literals;

// Draws a mask of one of four shapes with equal odds: the AND of two draws is sparse, the OR is
// dense, the shift gives a run of ones from a random bit up to bit 63, and the last is a plain
// draw.
std::uint64_t random_bits(std::mt19937_64& random) {
  switch (random() % 4) {
    case 0: return random() & random();  // sparse
    case 1: return random() | random();  // dense
    case 2: return ~std::uint64_t{0} << (random() % 64);
    default: return random();
  }
}

template <class lanes>
void check_classes_and_copies(std::mt19937_64& random) {
  // The s suffix keeps the final NUL as an eleventh letter; a plain literal would end before it.
  const std::string alphabet = "a|:,\"\r\n\x81\xA3\xAC\0"s;
  // These separators are one, two, three, eight and ten bytes long, plus the empty one, and each
  // round takes the next.
  const std::string separators[] = {
      "|", "::", "\xA3\xAC", "a|:", "\r\n", ":|:|:|:|", "::::::::::", ""};
  for (int round = 0; round < 2000; ++round) {
    // The array holds two blocks, so that a separator beginning near the first block's end can be
    // compared in full.
    char bytes[2 * block_size];
    for (char& byte : bytes) byte = alphabet[random() % alphabet.size()];
    // Odd rounds clear the NULs from the first block, so any_nul is compared with and without a
    // NUL in it.
    if (round % 2) std::replace(bytes, bytes + block_size, '\0', 'a');
    const std::string& separator = separators[round % std::size(separators)];
    const separator_probe probe = probe_of(separator);
    SCOPED_TRACE(std::string(bytes, sizeof bytes) + " / " + separator);
    EXPECT_EQ(lanes::high(bytes), scalar::high(bytes));
    EXPECT_EQ(lanes::special_or_nul(bytes), scalar::special_or_nul(bytes));
    EXPECT_EQ(lanes::any_nul(bytes), scalar::any_nul(bytes));
    for (char byte : alphabet) EXPECT_EQ(lanes::equal(bytes, byte), scalar::equal(bytes, byte));
    // The true form is compared only for one-byte separators; the false form is compared for every
    // separator, the empty one included.
    if (separator.size() == 1) {
      EXPECT_EQ((separator_matches<lanes, true>(bytes, probe)),
                (separator_matches<scalar, true>(bytes, probe)));
    }
    EXPECT_EQ((separator_matches<lanes, false>(bytes, probe)),
              (separator_matches<scalar, false>(bytes, probe)));

    char copied[block_size];
    char expected[block_size];
    // Both copies get the same random mask and ','. Each lane set's output must match the scalar
    // one byte for byte.
    const std::uint64_t where = random_bits(random);
    lanes::copy_replacing(copied, bytes, where, ',');
    scalar::copy_replacing(expected, bytes, where, ',');
    EXPECT_EQ(std::string(copied, block_size), std::string(expected, block_size));
  }
}

TEST(byte_blocks, scalar_classes_are_those_of_each_byte) {
  // Bytes 0 to 10 are a, |, 0xB0, :, CR, LF, comma, quote, NUL, | and :. So high is bit 2, '|' is
  // bits 1 and 9, and the specials with NUL are bits 4 to 8. The block from byte 9 holds no NUL.
  const std::string bytes = "a|\xB0:\r\n,\"\0|:"s + std::string(117, 'x');
  EXPECT_EQ(scalar::high(bytes.data()), 0b100u);
  EXPECT_EQ(scalar::equal(bytes.data(), '|'), 0b10'0000'0010u);
  EXPECT_EQ(scalar::special_or_nul(bytes.data()), 0b1'1111'0000u);
  EXPECT_EQ(scalar::run_equal(bytes.data(), "\r\n", 2), 0b1'0000u);
  EXPECT_TRUE(scalar::any_nul(bytes.data()));
  EXPECT_FALSE(scalar::any_nul(bytes.data() + 9));
  // '|:' matches only at byte 9, because at byte 1 the '|' is followed by the high byte.
  EXPECT_EQ((separator_matches<scalar, false>(bytes.data(), probe_of("|:"))), 1u << 9);
  // This 11-byte separator holds a NUL and matches at byte 4. Its whole length is compared, so
  // bytes 11 to 14 must be the x's it ends in.
  EXPECT_EQ((separator_matches<scalar, false>(bytes.data(), probe_of("\r\n,\"\0|:xxxx"s))),
            1u << 4);
}

TEST(byte_blocks, each_lane_set_classifies_and_copies_as_the_scalar_one) {
  std::mt19937_64 random(5);
  // The engine carries on from one lane set to the next, so each set is checked on other bytes.
  check_classes_and_copies<sse2>(random);
  if (kernel_available(kernel::avx2)) check_classes_and_copies<avx2>(random);
  if (kernel_available(kernel::avx512bw)) check_classes_and_copies<avx512>(random);
}

// Second bytes found by walking the characters from a known boundary.
std::uint64_t second_bytes_walked(std::uint64_t high, bool lead_before, bool& lead_at_end) {
  std::uint64_t second = 0;
  // A lead byte at the end of the previous block makes bit 0 a second byte.
  bool is_second = lead_before;
  for (int i = 0; i < 64; ++i) {
    if (is_second) second |= std::uint64_t{1} << i;
    // A high byte is a lead only when it is not itself a second byte, and whatever follows a lead
    // is its second. With high 0b0111 and no lead before, bits 1 and 3 are seconds, giving 0b1010.
    is_second = !is_second && ((high >> i) & 1);
  }
  // A lead at bit 63 makes byte 0 of the next block its second.
  lead_at_end = is_second;
  return second;
}

TEST(byte_blocks, second_bytes_follow_the_character_walk) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 100000; ++round) {
    // Long runs of high bytes matter most: their parity decides.
    std::uint64_t high = random() | random();
    // Later overrides win. Round 15 takes the run that starts at bit 0, and round 0 takes the
    // sparse AND.
    if (round % 3 == 0) high = ~std::uint64_t{0} << (random() % 64);
    if (round % 5 == 0) high = ~std::uint64_t{0} >> (random() % 64);
    if (round % 7 == 0) high = random() & random();
    const bool lead_before = round & 1;
    std::uint64_t carry = lead_before;
    bool lead_at_end = false;
    ASSERT_EQ(second_bytes(high, carry), second_bytes_walked(high, lead_before, lead_at_end))
        << std::hex << high << " after a lead: " << lead_before;
    ASSERT_EQ(carry, lead_at_end ? 1u : 0u) << std::hex << high;
  }
}

TEST(byte_blocks, quoted_field_ends_follow_a_walk_over_the_fields) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 100000; ++round) {
    const std::uint64_t ends = random_bits(random);
    const std::uint64_t special = random_bits(random) & ~ends;
    const bool quoted_before = round & 1;
    std::uint64_t expected = 0;
    bool quoted = quoted_before;
    // An end bit closes the field. It is marked when a special came since the last end, or when
    // the field was already quoted coming in. Specials are kept off end bits.
    for (int i = 0; i < 64; ++i) {
      if ((ends >> i) & 1) {
        if (quoted) expected |= std::uint64_t{1} << i;
        quoted = false;
      } else if ((special >> i) & 1) {
        quoted = true;
      }
    }
    // On return, the carry must tell whether the field still open after bit 63 holds a special.
    bool carry = quoted_before;
    ASSERT_EQ(quoted_field_ends(ends, special, carry), expected)
        << std::hex << ends << " " << special << " " << quoted_before;
    ASSERT_EQ(carry, quoted);
  }
}

// Fields of random lengths between tokens of one or two bytes, and random
// special bytes in them: the starts of the fields that hold one, found by
// walking the fields.
template <class lanes>
void check_quoted_field_starts(std::mt19937_64& random) {
  for (int round = 0; round < 20000; ++round) {
    const bool begun_before = random() % 2;
    // Bit 0 starts a field unless one began in the previous block.
    std::uint64_t starts = begun_before ? 0 : 1;
    std::uint64_t ends = 0;
    std::uint64_t tokens = 0;
    const auto below = [&](unsigned limit) { return static_cast<unsigned>(random() % limit); };
    // Each token of one or two bytes sits up to eight bytes after the last one, and a zero gap
    // leaves an empty field. A token's first byte is an end, and the byte after it is a start.
    for (unsigned at = below(9); at < 64; at += below(9)) {
      ends |= std::uint64_t{1} << at;
      const unsigned length = 1 + below(2);
      tokens |= bits_below(at + length) & ~bits_below(at);
      at += length;
      if (at < 64) starts |= std::uint64_t{1} << at;
    }
    const std::uint64_t special = random_bits(random) & ~tokens;
    std::uint64_t expected = 0;
    // Each start's field runs up to, but not including, the next end bit. The start is expected
    // when its field holds a special.
    for (std::uint64_t left = starts; left; left &= left - 1) {
      const unsigned start = static_cast<unsigned>(std::countr_zero(left));
      const std::uint64_t field = bits_below(std::countr_zero(ends & ~bits_below(start))) &
                                  ~bits_below(start);
      if (special & field) expected |= std::uint64_t{1} << start;
    }
    // A field begun before may come in quoted, and the closing ends from quoted_field_ends are
    // passed on. That field has no start bit, so it is never expected.
    bool quoted = begun_before && random() % 2;
    const std::uint64_t closing = quoted_field_ends(ends, special, quoted);
    ASSERT_EQ(quoted_field_starts<lanes>(special, closing, ends, starts, begun_before, quoted),
              expected)
        << std::hex << starts << " " << ends << " " << special;
  }
}

TEST(byte_blocks, quoted_field_starts_follow_a_walk_over_the_fields) {
  std::mt19937_64 random(19);
  check_quoted_field_starts<scalar>(random);
  check_quoted_field_starts<sse2>(random);
  if (kernel_available(kernel::avx2)) check_quoted_field_starts<avx2>(random);
  if (kernel_available(kernel::avx512bw)) check_quoted_field_starts<avx512>(random);
  if (kernel_available(kernel::avx512vbmi2)) check_quoted_field_starts<avx512_vbmi2>(random);
}

TEST(byte_blocks, overlapping_separators_are_taken_left_to_right) {
  std::mt19937_64 random(13);
  const std::string separators[] = {"||", "aba", "aaa", "abab", "aabaa", "ab"};
  for (int round = 0; round < 20000; ++round) {
    const std::string& separator = separators[round % std::size(separators)];
    // The text is 64 bytes plus the separator's length, so a match can be compared in full at each
    // of the 64 positions.
    std::string text(64 + separator.size(), ' ');
    for (char& byte : text) byte = "ab|"[random() % 3];
    std::uint64_t matches = 0;
    for (unsigned at = 0; at < 64; ++at)
      if (text.compare(at, separator.size(), separator) == 0) matches |= std::uint64_t{1} << at;
    std::uint64_t expected = 0;
    // Matches are taken greedily from left to right, and a taken match skips the bytes it covers.
    // With 'aaa' over 'aaaaaa', the matches at 0 to 3 give 0 and 3.
    for (unsigned at = 0; at < 64; ++at) {
      if ((matches >> at) & 1) {
        expected |= std::uint64_t{1} << at;
        at += static_cast<unsigned>(separator.size()) - 1;
      }
    }
    const separator_shape shape = shape_of(separator);
    SCOPED_TRACE(text + " / " + separator);
    // For a separator whose shape reports no self-overlap, the raw matches must already be the
    // greedy ones.
    ASSERT_EQ(shape.self_overlaps == 0 ? matches : first_of_overlapping(matches, shape), expected);
  }
}

// The plan's bytes written one at a time.
std::string written_bytewise(const char* at, const block_plan& plan) {
  std::string written;
  for (unsigned i = 0; i < block_size; ++i) {
    const auto has = [&](std::uint64_t mask) { return ((mask >> i) & 1) != 0; };
    // For each byte, a quote comes first, then the second inserted byte (a quote before a quote, a
    // CR before anything else), then the byte itself if kept. A kept quote with both marks becomes
    // three quotes.
    if (has(plan.quote_before)) written += '"';
    if (has(plan.second_before)) written += at[i] == '"' ? '"' : '\r';
    if (has(plan.keep)) written += has(plan.commas) ? ',' : has(plan.line_feeds) ? '\n' : at[i];
  }
  return written;
}

// Plans as the planner makes them for each line end: in CR LF text only
// quotes go before bytes (second_before marks '"' alone); in LF text also a
// CR before a line's LF, which a lone quote never precedes; in CR text a
// line's CR is written as LF with a CR before it.
template <class lanes, line_end breaks>
void check_writer(std::mt19937_64& random) {
  const std::string alphabet = "a|,\"\r\n\x81"s;
  for (int round = 0; round < 20000; ++round) {
    char bytes[2 * block_size];
    for (char& byte : bytes) byte = alphabet[random() % alphabet.size()];
    const std::uint64_t quotes = scalar::equal(bytes, '"');
    const std::uint64_t line_feeds = scalar::equal(bytes, '\n');
    block_plan plan{};
    // Every third round keeps every byte.
    plan.keep = round % 3 == 0 ? ~std::uint64_t{0} : random_bits(random) | random_bits(random);
    plan.commas = random_bits(random) & plan.keep;
    if (breaks == line_end::cr && round % 2)
      plan.line_feeds = random_bits(random) & scalar::equal(bytes, '\r') & plan.keep & ~plan.commas;
    // Every fourth round inserts nothing.
    if (round % 4 != 0) {
      plan.quote_before = random_bits(random) & plan.keep;
      plan.second_before = random_bits(random) & plan.keep & ~plan.commas;
      if (breaks == line_end::crlf) plan.second_before &= quotes;
      if (breaks == line_end::lf) {
        plan.second_before &= quotes | line_feeds;
        plan.quote_before &= ~line_feeds | plan.second_before;
      }
    }
    // A line_feeds byte is a CR that is also marked second_before, so it is written as CR then LF.
    plan.second_before |= plan.line_feeds;
    char written[block_output];
    // write_block returns how many bytes it wrote, and only those bytes are compared.
    const size_t size = write_block<lanes, breaks>(written, bytes, plan);
    ASSERT_EQ(std::string(written, size), written_bytewise(bytes, plan))
        << "line end " << static_cast<int>(breaks) << ": " << std::hex << plan.keep << " "
        << plan.commas << " " << plan.quote_before << " " << plan.second_before;
  }
}

template <line_end breaks>
void check_writers(std::mt19937_64& random) {
  check_writer<scalar, breaks>(random);
  check_writer<sse2, breaks>(random);
  if (kernel_available(kernel::avx2)) check_writer<avx2, breaks>(random);
  if (kernel_available(kernel::avx512bw)) check_writer<avx512, breaks>(random);
  if (kernel_available(kernel::avx512vbmi2)) check_writer<avx512_vbmi2, breaks>(random);
}

TEST(byte_blocks, each_writer_writes_as_the_plan_says) {
  std::mt19937_64 random(17);
  check_writers<line_end::crlf>(random);
  check_writers<line_end::lf>(random);
  check_writers<line_end::cr>(random);
}

}  // namespace
}  // namespace txt2csv::byte_blocks
