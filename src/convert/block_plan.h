// What the 64 bytes of a block become in the table, worked out from their
// classes (byte_blocks.h) with a few operations on whole masks and no walk
// over the bytes: where separators and line breaks end fields, which fields
// need quotes, which bytes are dropped, replaced, or get a byte before them.
// The block writer (block_writer.h) then writes exactly that.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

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

// What the walk carries from one block to the next.
struct walk_carry {
  std::uint64_t lead_before = 0;  // the byte before the block began a GBK character
  // The block's first bytes that end the token (separator or line break)
  // before it: the tail of a separator, dropped, or the LF of a CR LF.
  unsigned skip = 0;
  bool skip_is_separator = false;
  bool start_pending = true;       // a field starts after the skipped bytes
  bool field_quoted = false;       // the field being read is written quoted so far
  bool after_separator = false;    // that field, or the pending one, follows a separator
  bool at_line_start = true;       // nothing of the text since the last line break
  bool crlf_seen = false;          // cutting at LF, a CR LF was met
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

inline constexpr unsigned no_field_start = 255;

struct block_plan {
  // Bit i stands for byte i of the block.
  std::uint64_t keep;           // written; not: separator tails, dropped separators, the text's end
  std::uint64_t commas;         // a separator's first byte, written as ","
  std::uint64_t line_feeds;     // a CR that ends a line, written as LF
  std::uint64_t quote_before;   // a '"' goes before the byte, opening or closing a field
  std::uint64_t second_before;  // another goes before that: CR before a line's LF, '"' doubling a '"'
  // Done to what is written before the block, before it is written:
  bool take_back_comma;   // the "," of a separator that turned out to end its line
  bool quote_open_field;  // the field begun before the block is quoted from its start
  // Where the field being read at the block's end starts: a byte of the
  // block, 64 for after it, or no_field_start when it began before it.
  unsigned field_start;
  bool text_ends;  // at a NUL in the block
};

// Bytes of the block's output before byte `position` (0 to 64) of the block.
constexpr unsigned output_before(const block_plan& plan, unsigned position) {
  const std::uint64_t below = bits_below(position);
  return static_cast<unsigned>(std::popcount(plan.keep & below) +
                               std::popcount(plan.quote_before & below) +
                               std::popcount(plan.second_before & below));
}

// Of matches of a separator that overlaps itself, those the left-to-right
// scan takes: each one skips the matches that begin inside it.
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
  std::uint64_t sum = 0;
  const bool out_of_first = __builtin_add_overflow(~ends, special, &sum);
  const bool out_of_second = __builtin_add_overflow(sum, std::uint64_t{carry}, &sum);
  carry = out_of_first || out_of_second;
  return (sum ^ ~ends ^ special) & ends;
}

// The block's plan, from its classes, the first `valid` of its bytes
// (those before the end of the input), and what the blocks before it left.
//
// The separator's cover is found with one subtraction: each match m adds
// the run of bits from m to m + length - 1 to (matches << length) - matches.
//
//   bytes            a  :  :  b  :  :  :  :  c
//   matches          .  1  .  .  1  .  1  .  .
//   matches << 2     .  .  .  1  .  .  1  .  1
//   difference       .  1  1  .  1  1  1  1  .
template <line_end breaks, bool one_byte>
[[gnu::always_inline]] inline block_plan plan_block(const block_classes& classes, unsigned valid,
                                                    const separator_shape& separator,
                                                    std::uint64_t gbk_high, walk_carry& carry) {
  block_plan plan{};
  plan.field_start = no_field_start;
  if (const std::uint64_t nul = classes.nul & bits_below(valid)) {
    valid = static_cast<unsigned>(std::countr_zero(nul));
    plan.text_ends = true;
  }
  const std::uint64_t valid_bits = bits_below(valid);
  const std::uint64_t starts = ~second_bytes(classes.high & gbk_high, carry.lead_before);
  const std::uint64_t skipped = bits_below(carry.skip);

  // Line breaks: the byte that ends the field before, and all their bytes.
  std::uint64_t line_breaks;
  std::uint64_t line_break_bytes;
  unsigned line_break_length;
  if constexpr (breaks == line_end::crlf) {
    line_breaks = classes.cr & classes.lf_next & starts & valid_bits;
    line_break_bytes = line_breaks | line_breaks << 1 | (carry.skip_is_separator ? 0 : skipped);
    line_break_length = 2;
  } else {
    line_breaks = (breaks == line_end::lf ? classes.lf : classes.cr) & starts & valid_bits;
    line_break_bytes = line_breaks;
    line_break_length = 1;
    if (breaks == line_end::lf && (classes.cr & classes.lf_next & starts & valid_bits) != 0)
      carry.crlf_seen = true;
  }

  const unsigned length = one_byte ? 1 : separator.length;
  std::uint64_t separators = classes.separator & starts & valid_bits & ~skipped;
  if (!one_byte && separator.self_overlaps != 0)
    separators = first_of_overlapping(separators, separator);
  const std::uint64_t covered = one_byte ? separators : (separators << length) - separators;
  const std::uint64_t dropped = separators & (line_breaks >> length);  // no empty last field
  const std::uint64_t ends = separators | line_breaks;
  const std::uint64_t field_starts = separators << length |
                                     line_breaks << line_break_length |
                                     (carry.start_pending ? std::uint64_t{1} << carry.skip : 0);
  const std::uint64_t in_fields = valid_bits & ~covered & ~line_break_bytes & ~skipped;
  const std::uint64_t special = classes.special & in_fields;

  plan.take_back_comma =
      carry.start_pending && carry.after_separator && ((line_breaks >> carry.skip) & 1) != 0;

  // Quotes: around the fields that hold a special byte, and before each '"'.
  bool quoted = carry.field_quoted;
  if (!carry.start_pending && !quoted && (special & bits_below(std::countr_zero(ends))) != 0) {
    plan.quote_open_field = true;
    quoted = true;
  }
  std::uint64_t closing = 0;
  std::uint64_t opening = 0;
  if ((special | quoted) != 0) {
    closing = quoted_field_ends(ends, special, quoted);
    // A quoted field opens at the last field start before its end.
    for (std::uint64_t left = closing; left; left &= left - 1)
      opening |= std::bit_floor(field_starts & bits_below(std::countr_zero(left)));
    if (quoted) opening |= std::bit_floor(field_starts & ~bits_below(64 - std::countl_zero(ends)));
  }
  // The closing quote of a field whose separator is dropped goes before the line break.
  plan.quote_before = (closing & ~dropped) | (closing & dropped) << length | opening;
  plan.second_before = (breaks == line_end::crlf ? 0 : line_breaks) | (classes.quote & in_fields);
  plan.commas = separators & ~dropped;
  plan.line_feeds = breaks == line_end::cr ? line_breaks : 0;
  plan.keep = valid_bits & ~(covered & ~plan.commas) & ~(carry.skip_is_separator ? skipped : 0);

  // What the next block needs.
  const std::uint64_t last_field_starts = field_starts & ~bits_below(64 - std::countl_zero(ends));
  if (ends != 0) {
    const unsigned last = 63 - static_cast<unsigned>(std::countl_zero(ends));
    const bool by_separator = ((separators >> last) & 1) != 0;
    const unsigned end = last + (by_separator ? length : line_break_length);
    carry.after_separator = by_separator;
    carry.start_pending = end >= 64;
    carry.skip = end >= 64 ? end - 64 : 0;
    carry.skip_is_separator = by_separator && carry.skip > 0;
  } else {
    carry.start_pending = false;
    carry.skip = 0;
    carry.skip_is_separator = false;
  }
  if (carry.start_pending)
    plan.field_start = 64;
  else if (last_field_starts != 0)
    plan.field_start = static_cast<unsigned>(std::countr_zero(last_field_starts));
  carry.field_quoted = quoted;
  if (valid > 0) carry.at_line_start = ((line_break_bytes >> (valid - 1)) & 1) != 0;
  return plan;
}

}  // namespace txt2csv::byte_blocks
