// What the 64 bytes of a block become in the table, worked out from their
// classes (byte_blocks.h) with a few operations on whole masks and no walk
// over the bytes: where separators and line breaks end fields, which fields
// need quotes, which bytes are dropped, replaced, or get a byte before them.
// The block writer (block_writer.h) then writes exactly that.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "convert/byte_blocks.h"
#include "convert/table.h"

namespace txt2csv::byte_blocks {

// The separator as the plan needs it (its bytes are in separator_probe).
struct separator_shape {
  unsigned length = 0;  // 0 to 63
  // Bit k (0 < k < length): the separator's last length - k bytes are its
  // first ones, so a match can begin k bytes into another ("||" in "|||").
  std::uint64_t self_overlaps = 0;
  bool doubled_byte = false;  // two equal bytes: overlapping matches pair off
};

// What the walk carries from one block to the next: the tokens (separators
// and line breaks) that begin in one block and end in the next, as bits of
// the next block.
struct walk_carry {
  std::uint64_t lead_before = 0;     // 1: the byte before the block began a GBK character
  std::uint64_t field_start = 1;     // a field starts after such a token (the text's first at 0)
  std::uint64_t separator_tail = 0;  // the bytes that end a separator (not written)
  std::uint64_t line_feed = 0;       // 1: byte 0 is the LF of a CR LF
  std::uint64_t field_quoted = 0;    // 1: the field being read is written quoted so far
  bool crlf_seen = false;            // cutting at LF, a CR LF was met
};

inline separator_shape shape_of(std::string_view separator) {
  separator_shape shape;
  shape.length = static_cast<unsigned>(separator.size());
  for (unsigned shift = 1; shift < shape.length; ++shift)
    if (separator.substr(shift) == separator.substr(0, shape.length - shift))
      shape.self_overlaps |= std::uint64_t{1} << shift;
  shape.doubled_byte = shape.length == 2 && separator[0] == separator[1];
  return shape;
}

struct block_plan {
  // Bit i stands for byte i of the block.
  std::uint64_t keep;           // written; not: separator tails, dropped separators, the text's end
  std::uint64_t commas;         // a separator's first byte, written as ","
  std::uint64_t line_feeds;     // a CR that ends a line, written as LF
  std::uint64_t quote_before;   // a '"' goes before the byte, opening or closing a field
  // Another goes before that: CR before a line's LF, '"' doubling a '"'.
  std::uint64_t second_before;
  // Done to what is written before the block, before it is written (rare,
  // so asked for at once by `mend`):
  bool mend;
  bool take_back_comma;   // the "," of a separator before the block (if so) ends its line
  bool quote_open_field;  // the field begun before the block is quoted from its start
  // Where fields start in the block. (A field that starts right after the
  // block is the next block's.)
  std::uint64_t field_starts;
  unsigned text_end;  // where the text ends in the block, at a NUL; or 64
  // Written as it is but for the separators' first bytes (commas), with
  // nothing mended; then only field_starts says more.
  bool whole;
};

// Of matches of a separator that overlaps itself, those the left-to-right
// scan takes: each one skips the matches that begin inside it. Matches of
// two equal bytes pair off as GBK bytes do (second_bytes):
//
//   bytes     a  |  |  |  |  |  b     (separator "||")
//   matches   .  1  1  1  1  .  .
//   taken     .  1  .  1  .  .  .     (the fifth "|" is a byte of the field "|b")
inline std::uint64_t first_of_overlapping(std::uint64_t matches, const separator_shape& separator) {
  if (separator.doubled_byte) {
    std::uint64_t none_before = 0;  // a match that goes on into the block was skipped already
    return matches & ~second_bytes(matches, none_before);
  }
  std::uint64_t inside_another = 0;
  for (std::uint64_t shifts = separator.self_overlaps; shifts; shifts &= shifts - 1)
    inside_another |= matches << std::countr_zero(shifts);
  if ((matches & inside_another) == 0) return matches;
  std::uint64_t taken = 0;
  while (matches) {
    const unsigned at = static_cast<unsigned>(std::countr_zero(matches));
    taken |= std::uint64_t{1} << at;
    matches &= ~bits_below(at + separator.length);
  }
  return taken;
}

// The fields that need quotes, found from where fields end (`ends`: the
// first byte of each separator and line break) and the bytes that force
// quotes (`special`), with one addition. Adding `special` to the bits that
// are not ends carries a 1 from each special byte up through its field, to
// the end that closes it, and no further: that end has a 0 there. The
// carries into the ends are the ends of quoted fields. `carry` comes in as
// the field before the block needing quotes, and goes out as the last
// field doing so.
//
//   bytes         a  ,  b  |  c  d  |  e  "  |  f
//   ends          .  .  .  1  .  .  1  .  .  1  .
//   special       .  1  .  .  .  .  .  .  1  .  .
//   ~ends         1  1  1  .  1  1  .  1  1  .  1
//   sum           1  .  .  1  1  1  .  1  .  1  1   (~ends + special)
//   carried in    .  .  1  1  .  .  .  .  .  1  .   (sum ^ ~ends ^ special)
//   closing       .  .  .  1  .  .  .  .  .  1  .   (carried in & ends)
inline std::uint64_t quoted_field_ends(std::uint64_t ends, std::uint64_t special, bool& carry) {
  unsigned long long sum = 0;
  carry = _addcarry_u64(carry, ~ends, special, &sum);
  return (sum ^ ~ends ^ special) & ends;
}

// The bits in the opposite order: bit i becomes bit 63 - i.
constexpr std::uint64_t reverse_bits(std::uint64_t bits) {
  bits = __builtin_bswap64(bits);
  bits = (bits >> 4 & 0x0F0F0F0F0F0F0F0FULL) | (bits & 0x0F0F0F0F0F0F0F0FULL) << 4;
  bits = (bits >> 2 & 0x3333333333333333ULL) | (bits & 0x3333333333333333ULL) << 2;
  return (bits >> 1 & 0x5555555555555555ULL) | (bits & 0x5555555555555555ULL) << 1;
}

// The starts of the fields that hold a byte of `special`: where the opening
// quotes go. A carry runs from each special byte down to its field's start,
// which is an addition on the bits reversed, where "down" is "up". The
// addition runs over the bits that are not starts, so each carry stops at
// the first start it meets, below the special byte; a special byte that is
// a start marks it by itself. (Carries that leave the block belong to the
// field begun before it.)
//
//   bytes           a  ,  b  |  c  |  "  |  d  e  "
//   starts          1  .  .  .  1  .  1  .  1  .  .
//   special         .  1  .  .  .  .  1  .  .  .  1
//   reversed:       "  e  d  |  "  |  c  |  b  ,  a
//   not starts      1  1  .  1  .  1  .  1  1  1  .
//   special, not a
//   start           1  .  .  .  .  .  .  .  .  1  .
//   sum             .  .  1  1  .  1  .  1  1  .  1   (carries land on starts 2 and 10)
//   back again      1  .  1  1  .  1  .  1  1  .  .
//   opening         1  .  .  .  .  .  1  .  1  .  .   (at starts; the " at 6 by itself)
//
// With BMI2, field starts and ends alternate, so the k-th end closes the
// field of the k-th start (of the one before when the block's first field
// began before it): the bits of `closing` at the ends are gathered into
// field order and spread over the starts. The last field, still open, ends
// for this at the block's last byte (no end when it is open), closed there
// when `quoted_at_end`.
//
//   bytes          a  |  x  ,  y  |  b  |  "  c
//   field starts   1  .  1  .  .  .  1  .  1  .
//   ends           .  1  .  .  .  1  .  1  .  1   (the last the open field's)
//   closing        .  .  .  .  .  1  .  .  .  1
//   extracted      0 1 0 1                        (closing at the ends, in order)
//   opening        .  .  1  .  .  .  .  .  1  .   (deposited at the starts)
template <class lanes>
[[gnu::always_inline]] inline std::uint64_t quoted_field_starts(
    std::uint64_t special, std::uint64_t closing, std::uint64_t ends, std::uint64_t field_starts,
    bool begun_before, bool quoted_at_end) {
  if constexpr (requires { lanes::deposit(0, 0); }) {
    const std::uint64_t open_end = std::uint64_t{quoted_at_end} << 63;
    return lanes::deposit(lanes::extract(closing | open_end, ends | open_end) >> begun_before,
                          field_starts);
  } else if constexpr (std::is_same_v<lanes, scalar>) {
    const std::uint64_t sum = ~reverse_bits(field_starts) + reverse_bits(special & ~field_starts);
    return field_starts & (reverse_bits(sum) | special);
  } else {
    // Added in the vector, whose low half is then the sum.
    const __m128i reversed = sse2::reverse_bits(_mm_set_epi64x(
        static_cast<long long>(special & ~field_starts), static_cast<long long>(field_starts)));
    const __m128i sum = _mm_add_epi64(_mm_xor_si128(reversed, _mm_set1_epi8(-1)),
                                      _mm_unpackhi_epi64(reversed, reversed));
    const std::uint64_t back =
        static_cast<std::uint64_t>(_mm_cvtsi128_si64(sse2::reverse_bits(sum)));
    return field_starts & (back | special);
  }
}

// Where the quotes go in a block whose fields need some (see plan_block):
// fills the plan's quote_before, second_before and quote_open_field, and
// cuts the block at the text's end.
template <class lanes, line_end breaks>
[[gnu::always_inline]] inline void plan_quotes(const char* at, std::uint64_t special_or_nul,
                                               std::uint64_t starts, std::uint64_t not_in_fields,
                                               std::uint64_t& separators,
                                               std::uint64_t& line_breaks,
                                               std::uint64_t& field_starts, unsigned length,
                                               block_plan& plan, walk_carry& carry) {
  // The text ends at its first NUL: nothing from it on counts.
  std::uint64_t valid_bits = ~std::uint64_t{0};
  if (lanes::any_nul(at)) [[unlikely]] {
    plan.text_end = static_cast<unsigned>(std::countr_zero(lanes::equal(at, '\0')));
    valid_bits = bits_below(plan.text_end);
    separators &= valid_bits;
    line_breaks &= valid_bits;
    field_starts &= valid_bits << 1 | 1;  // a field may start, empty, at the end
  }
  plan.keep = valid_bits;
  const std::uint64_t in_fields = valid_bits & ~not_in_fields;
  const std::uint64_t special = special_or_nul & in_fields;
  const std::uint64_t ends = separators | line_breaks;
  if (breaks == line_end::lf &&
      (lanes::run_equal(at, "\r\n", 2) & starts & valid_bits) != 0)
    carry.crlf_seen = true;

  // The field begun before the block, written without quotes so far, is
  // quoted from its start when a special byte comes before its end: ends - 1
  // keeps the bits below the first end (and others at ends, where no special
  // byte is). (Bitwise and, not &&: no processor foresees these branches.)
  const bool quote_open_field =
      (carry.field_start == 0) & (carry.field_quoted == 0) & ((special & (ends - 1)) != 0);
  plan.quote_open_field = quote_open_field;
  plan.mend |= quote_open_field;
  bool quoted = (carry.field_quoted != 0) | quote_open_field;
  const std::uint64_t closing = quoted_field_ends(ends, special, quoted);
  const std::uint64_t opening = quoted_field_starts<lanes>(special, closing, ends, field_starts,
                                                           carry.field_start == 0, quoted);
  // The closing quote of a field whose separator is dropped goes before the line break.
  const std::uint64_t dropped = separators & (line_breaks >> length);
  plan.quote_before = (closing & ~dropped) | (closing & dropped) << length | opening;
  plan.second_before = lanes::equal(at, '"') & in_fields;
  carry.field_quoted = quoted;
}

// Hands on to the next block the tokens that begin in this one and end in
// it, and where fields start after them.
template <line_end breaks, bool one_byte>
[[gnu::always_inline]] inline void pass_on(std::uint64_t separators, std::uint64_t line_breaks,
                                           unsigned length, walk_carry& carry) {
  constexpr unsigned line_break_length = breaks == line_end::crlf ? 2 : 1;
  const std::uint64_t separator_starts_next = separators >> 1 >> (63 - length);  // length may be 0
  const std::uint64_t starts_next =
      separator_starts_next | line_breaks >> (64 - line_break_length);
  carry.field_start = starts_next;
  carry.separator_tail = one_byte ? 0 : separator_starts_next - (separator_starts_next != 0);
  carry.line_feed = breaks == line_end::crlf ? line_breaks >> 63 : 0;
}

// The plan of the 64 bytes at `at`, from what the blocks before them left
// (lanes give the bits of the classes of bytes; up to 63 bytes after the
// block are looked at). Most blocks hold no field that needs quotes and
// take the short way; the others find their quoted fields as
// quoted_field_ends shows.
//
// The separator's cover (all its bytes) is found with one subtraction:
// each match m adds the run of bits from m to m + length - 1 to
// (matches << length) - matches.
//
//   bytes            a  :  :  b  :  :  :  :  c
//   matches          .  1  .  .  1  .  1  .  .
//   matches << 2     .  .  .  1  .  .  1  .  1
//   difference       .  1  1  .  1  1  1  1  .
//
// What goes past the block's end is what the next block needs: the field
// starts shifted out of this one are those of tokens that end in the next.
template <class lanes, line_end breaks, bool one_byte, bool gbk>
[[gnu::always_inline]] inline block_plan plan_block(const char* at,
                                                    const separator_probe& probe,
                                                    const separator_shape& separator,
                                                    walk_carry& carry) {
  const std::uint64_t special_or_nul = lanes::special_or_nul(at);
  // In UTF-8 no separator, line break or special byte can sit inside a
  // character: every byte may start one.
  const std::uint64_t starts =
      gbk ? ~second_bytes(lanes::high(at), carry.lead_before) : ~std::uint64_t{0};

  // Line breaks: the byte that ends the field before, and all their bytes.
  std::uint64_t line_breaks;
  std::uint64_t line_break_bytes;
  constexpr unsigned line_break_length = breaks == line_end::crlf ? 2 : 1;
  if constexpr (breaks == line_end::crlf) {
    line_breaks = lanes::run_equal(at, "\r\n", 2) & starts;
    line_break_bytes = line_breaks | line_breaks << 1 | carry.line_feed;
  } else {
    line_breaks = lanes::equal(at, breaks == line_end::lf ? '\n' : '\r') & starts;
    line_break_bytes = line_breaks;
  }

  const unsigned length = one_byte ? 1 : separator.length;
  const std::uint64_t separator_tail = one_byte ? 0 : carry.separator_tail;
  std::uint64_t separators =
      separator_matches<lanes, one_byte>(at, probe) & starts & ~separator_tail;
  if (!one_byte && separator.self_overlaps != 0)
    separators = first_of_overlapping(separators, separator);
  const std::uint64_t covered = one_byte ? separators : (separators << length) - separators;
  std::uint64_t field_starts =
      separators << length | line_breaks << line_break_length | carry.field_start;
  const std::uint64_t not_in_fields = covered | line_break_bytes | separator_tail;

  block_plan plan;
  // A field that starts with the block and ends at once at a line break:
  // when it follows a separator, that separator ended its line.
  plan.take_back_comma = (carry.field_start & line_breaks) != 0;
  const bool quotes = ((special_or_nul & ~not_in_fields) | carry.field_quoted) != 0;
  // With a one-byte separator and CR LF line ends, most blocks are written
  // as they are but for their separators' first bytes: those where no field
  // needs quotes, nothing written before is mended and no separator is
  // dropped before a line break. (Other separators drop their other bytes,
  // and other line ends become CR LF.)
  if (one_byte && breaks == line_end::crlf && !quotes && !plan.take_back_comma &&
      (separators & line_breaks >> 1) == 0) [[likely]] {
    pass_on<breaks, one_byte>(separators, line_breaks, length, carry);
    plan.commas = separators;
    plan.field_starts = field_starts;
    plan.whole = true;
    return plan;
  }
  plan.whole = false;
  plan.mend = plan.take_back_comma;
  plan.quote_open_field = false;
  plan.text_end = block_size;
  plan.keep = ~std::uint64_t{0};
  plan.quote_before = 0;
  plan.second_before = 0;
  if (quotes)
    plan_quotes<lanes, breaks>(at, special_or_nul, starts, not_in_fields, separators,
                               line_breaks, field_starts, length, plan, carry);

  const std::uint64_t dropped = separators & (line_breaks >> length);  // no empty last field
  plan.commas = separators & ~dropped;
  if (breaks != line_end::crlf) plan.second_before |= line_breaks;
  plan.line_feeds = breaks == line_end::cr ? line_breaks : 0;
  plan.keep &= ~(covered & ~plan.commas) & ~separator_tail;

  pass_on<breaks, one_byte>(separators, line_breaks, length, carry);
  plan.field_starts = field_starts;
  return plan;
}

}  // namespace txt2csv::byte_blocks
