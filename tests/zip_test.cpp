// The zip file as the workbook writes it: CRC-32 put together from pieces,
// parts deflated on several threads and inflated again by zlib, and the
// records read back by a strict reader, ZIP64 ones included.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "convert/part_compressor.h"
#include "convert/zip_writer.h"
#include "zip_reading.h"

namespace txt2csv {
namespace {

using testing_support::read_zip;
using testing_support::zip_contents;

// Random bytes, or rows of worksheet XML with random numbers in them.
std::string random_bytes(size_t size, unsigned seed, bool compressible) {
  // Seeded, so each size and seed always give the same bytes.
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    if (compressible)
      bytes += "<c r=\"A" + std::to_string(random() % 1000) + "\" t=\"inlineStr\"><is><t>" +
               std::to_string(random() % 100000) + "</t></is></c>";
    else
      bytes += static_cast<char>(random());
  }
  // The last XML row usually overshoots, so the string is cut to the exact size.
  bytes.resize(size);
  return bytes;
}

TEST(crc32, of_pieces_joined_is_that_of_the_whole) {
  // The standard CRC-32 check value for these nine digits.
  EXPECT_EQ(crc32_of("123456789"), 0xCBF43926u);
  const std::string whole = random_bytes(100000, 1, false);
  // Cuts at 0 and at the end leave one piece empty, testing joins with zero lengths on either
  // side.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}, size_t{65537}, whole.size()}) {
    SCOPED_TRACE(cut);
    const std::string_view first = std::string_view(whole).substr(0, cut);
    const std::string_view second = std::string_view(whole).substr(cut);
    // The join needs only the two CRCs and the second piece's length.
    EXPECT_EQ(crc32_joined(crc32_of(first), crc32_of(second), second.size()), crc32_of(whole));
  }
}

// Compresses `part` as the workbook does, a block at a time; gives what the
// sink received.
std::string compressed(part_compressor& compressor, std::string& received, std::string_view part,
                       std::optional<compressed_part>& result) {
  received.clear();
  byte_buffer block(part_compressor::block_size + 64);
  // Whole blocks go in one at a time; the remainder, possibly empty, is handed to finish.
  while (part.size() >= part_compressor::block_size) {
    block.reserve_more(part_compressor::block_size);
    std::memcpy(block.bytes.get() + block.size, part.data(), part_compressor::block_size);
    block.size += part_compressor::block_size;
    part.remove_prefix(part_compressor::block_size);
    // Stops feeding once take refuses, as the sink-refusal test relies on.
    if (!compressor.take(block)) break;
  }
  block.reserve_more(part.size());
  std::memcpy(block.bytes.get() + block.size, part.data(), part.size());
  block.size += part.size();
  result = compressor.finish(block);
  return received;
}

std::string zip_of(std::string_view name, std::string_view deflated, const compressed_part& part) {
  std::string file;
  // The sink keeps every byte, so the returned string is the whole zip file.
  zip_writer zip([&](std::string_view bytes) {
    file += bytes;
    return true;
  });
  EXPECT_TRUE(zip.begin_entry(name, false));
  EXPECT_TRUE(zip.write_data(deflated));
  EXPECT_TRUE(zip.end_entry(part));
  EXPECT_TRUE(zip.finish());
  return file;
}

TEST(part_compressor, deflates_a_part_in_order_on_any_number_of_threads) {
  const size_t block = part_compressor::block_size;
  const struct {
    size_t size;
    bool compressible;
  } parts[] = {{0, true},          {1, true},     {block - 1, true}, {block, true},
               {block + 1, false}, {7 * block / 2, true}, {3 * block, false}};
  // One compressor serves all parts in turn, with zero, one and three helper threads; `received`
  // is cleared for each part.
  for (unsigned helpers : {0u, 1u, 3u}) {
    std::string received;
    part_compressor compressor(
        [&](std::string_view bytes) {
          received += bytes;
          return true;
        },
        helpers);
    for (const auto& p : parts) {
      SCOPED_TRACE(std::to_string(helpers) + " helpers, " + std::to_string(p.size) + " bytes");
      const std::string part = random_bytes(p.size, static_cast<unsigned>(p.size), p.compressible);
      std::optional<compressed_part> result;
      compressed(compressor, received, part, result);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->size, part.size());
      EXPECT_EQ(result->compressed_size, received.size());
      EXPECT_EQ(result->crc32, crc32_of(part));
      // The read inflates the entry and checks its size and CRC-32 as well.
      const zip_contents zip = read_zip(zip_of("part", received, *result));
      ASSERT_EQ(zip.failure, "");
      EXPECT_TRUE(zip.entries.at(0).data == part);
      // Small parts may not reach half size, so only the larger compressible ones are held to it.
      if (p.compressible && p.size > 4096) {
        EXPECT_LT(received.size(), part.size() / 2);
      }
    }
  }
}

TEST(part_compressor, stops_when_the_sink_refuses) {
  int calls = 0;
  std::string received;
  part_compressor compressor(
      [&](std::string_view bytes) {
        received += bytes;
        // Refuses exactly the second call.
        return ++calls != 2;
      },
      1);
  // Five blocks of random bytes, so the output needs several sink calls.
  const std::string part = random_bytes(5 * part_compressor::block_size, 9, false);
  std::optional<compressed_part> result;
  compressed(compressor, received, part, result);
  EXPECT_FALSE(result);
  // No call after the refusal reached the sink.
  EXPECT_EQ(calls, 2);
  byte_buffer more(16);
  // Once refused, the compressor accepts nothing more.
  EXPECT_FALSE(compressor.take(more));
}

// Sizes and offsets past 4 GiB, without making gigabytes: the sink counts
// the bytes of a large entry's data and keeps all the rest.
TEST(zip_writer, writes_zip64_records_where_sizes_or_offsets_need_them) {
  constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;
  const std::string filler(1 << 20, 'x');
  const std::string_view empty_stream("\x03\x00", 2);  // deflate's final empty block
  std::string kept;
  bool keeping = true;
  std::uint64_t skipped = 0;
  zip_writer zip([&](std::string_view bytes) {
    if (keeping) kept += bytes;
    else skipped += bytes.size();
    return true;
  });
  ASSERT_TRUE(zip.begin_entry("small.xml", false));
  ASSERT_TRUE(zip.write_data(empty_stream));
  // The empty stream's CRC is 0, its size 0, and its deflated size 2.
  ASSERT_TRUE(zip.end_entry({0, 0, 2}));
  ASSERT_TRUE(zip.begin_entry("large.xml", true));
  keeping = false;
  // 4 GiB plus 1 MiB, written in 1 MiB pieces: 4097 writes.
  const std::uint64_t large_compressed = four_gib + filler.size();
  for (std::uint64_t written = 0; written < large_compressed; written += filler.size())
    ASSERT_TRUE(zip.write_data(filler));
  keeping = true;
  ASSERT_TRUE(zip.end_entry({0x12345678, 5 * four_gib, large_compressed}));
  ASSERT_TRUE(zip.begin_entry("after.xml", false));
  ASSERT_TRUE(zip.write_data(empty_stream));
  ASSERT_TRUE(zip.end_entry({0, 0, 2}));
  ASSERT_TRUE(zip.finish());
  EXPECT_EQ(skipped, large_compressed);

  // The large entry's data starts right after its name in the local header, so the counted bytes
  // are placed there as the left-out stretch.
  const size_t hole_at = kept.find("large.xml") + 9;
  const testing_support::zip_bytes file{std::string_view(kept).substr(0, hole_at), skipped,
                                        std::string_view(kept).substr(hole_at)};
  // Without inflating, since the large entry's data was never kept.
  const zip_contents contents = read_zip(file, false);
  ASSERT_EQ(contents.failure, "");
  EXPECT_TRUE(contents.zip64_end);
  ASSERT_EQ(contents.entries.size(), 3u);
  const auto& small = contents.entries[0];
  const auto& large = contents.entries[1];
  const auto& after = contents.entries[2];
  EXPECT_EQ(small.version_needed, 20);
  EXPECT_FALSE(small.zip64_field);
  EXPECT_EQ(large.local_version_needed, 45);
  EXPECT_EQ(large.version_needed, 45);
  EXPECT_TRUE(large.zip64_field);
  EXPECT_EQ(large.size, 5 * four_gib);
  EXPECT_EQ(large.compressed_size, large_compressed);
  // A small entry still needs ZIP64 once its offset passes 4 GiB.
  EXPECT_EQ(after.local_version_needed, 45);
  EXPECT_TRUE(after.zip64_field);
  EXPECT_GT(after.offset, four_gib);
}

}  // namespace
}  // namespace txt2csv
