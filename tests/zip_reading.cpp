/*
 * Reads a zip file back and checks it strictly, filling a zip_contents with its entries or with
 * the first problem found. The small cursor class reads little-endian fields from a zip_bytes,
 * which may have a stretch of entry data missing. read_zip finds the end record 22 bytes from the
 * end, and the ZIP64 end record and locator when a field is saturated. It then walks the central
 * directory, checking each entry's local header, data descriptor and, on request, its inflated
 * data and CRC-32 against it. Each failure returns at once with the entries read so far.
 */
#include "zip_reading.h"

#include <zlib.h>

#include <optional>

namespace txt2csv::testing_support {

namespace {

// Cursor over a zip_bytes holding an absolute offset; each read advances it by the full count
// asked for, even when fewer bytes come back near the end or inside the left-out stretch.
class fields {
 public:
  fields(const zip_bytes& file, std::uint64_t at) : file_(file), at_(at) {}
  // Checks that `count` bytes remain after the cursor, written to avoid overflowing `at_ + count`.
  bool fits(std::uint64_t count) const { return at_ <= file_.size() && file_.size() - at_ >= count; }
  // Builds the value little-endian, so bytes 01 02 give 0x0201; counts above 8 would shift past 64
  // bits. Missing bytes read as zero.
  std::uint64_t get(int count) {
    const std::string_view bytes = file_.from(at_, static_cast<std::uint64_t>(count));
    std::uint64_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
      value |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    at_ += static_cast<std::uint64_t>(count);
    return value;
  }
  std::string_view text(std::uint64_t count) {
    const std::string_view bytes = file_.from(at_, count);
    at_ += count;
    return bytes;
  }
  void skip(std::uint64_t count) { at_ += count; }
  std::uint64_t at() const { return at_; }

 private:
  const zip_bytes& file_;
  std::uint64_t at_;
};

constexpr std::uint64_t all_ones = 0xFFFFFFFF;

// Inflates raw deflate data (the -15 window means no zlib header) into a buffer of exactly `size`
// bytes; anything else, too short or too long, yields nullopt.
std::optional<std::string> inflated(std::string_view deflated, std::uint64_t size) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
  std::string out(size, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  std::uint64_t in_left = deflated.size(), out_left = size;
  int status = Z_OK;
  while (status == Z_OK) {
    // The stream's counters are uInt, so input and output are handed over at most 2^30 bytes per
    // call.
    const uInt in_now = static_cast<uInt>(std::min<std::uint64_t>(in_left, 1 << 30));
    const uInt out_now = static_cast<uInt>(std::min<std::uint64_t>(out_left, 1 << 30));
    stream.avail_in = in_now;
    stream.avail_out = out_now;
    status = inflate(&stream, Z_NO_FLUSH);
    in_left -= in_now - stream.avail_in;
    out_left -= out_now - stream.avail_out;
    // Z_OK with nothing consumed or produced would loop forever; once output is full with input
    // still left, inflate returns Z_BUF_ERROR and the loop ends.
    if (status == Z_OK && in_now == stream.avail_in && out_now == stream.avail_out) break;
  }
  inflateEnd(&stream);
  // Success needs the stream's final block, every input byte used, and the output filled exactly.
  if (status != Z_STREAM_END || in_left != 0 || out_left != 0) return std::nullopt;
  return out;
}

std::uint32_t crc_of(std::string_view bytes) {
  // A crc32 call with no data gives the starting value; the bytes then go in pieces of at most
  // 2^30, since the length is a uInt.
  uLong crc = crc32(0, nullptr, 0);
  for (size_t at = 0; at < bytes.size(); at += 1 << 30) {
    const std::string_view piece = bytes.substr(at, 1 << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

// Positions index the whole file, gap included: with head 100, left_out 50 and tail 30, `at` 160
// reads from tail offset 10 and `at` 120 gives nothing. A read starting in the head stops at the
// head's end.
std::string_view zip_bytes::from(std::uint64_t at, std::uint64_t count) const {
  if (at < head.size()) return head.substr(at, count);
  const std::uint64_t tail_start = head.size() + left_out;
  if (at >= tail_start) return tail.substr(std::min<std::uint64_t>(at - tail_start, tail.size()), count);
  return {};
}

zip_contents read_zip(const zip_bytes& file, bool inflate) {
  zip_contents contents;
  // Returns the partly filled contents, so callers see both the failure and the entries that came
  // before it.
  auto fail = [&](std::string why) {
    contents.failure = std::move(why);
    return contents;
  };
  if (file.size() < 22) return fail("too short for the end record");
  // The end record is read at exactly 22 bytes from the end, so a file carrying an archive comment
  // fails the signature check.
  fields end(file, file.size() - 22);
  if (end.get(4) != 0x06054b50) return fail("no end record at the end");
  end.get(4);  // disks
  // This disk's entry count, which must equal the total that follows.
  std::uint64_t count = end.get(2);
  if (end.get(2) != count) return fail("entry counts differ in the end record");
  std::uint64_t directory_size = end.get(4);
  std::uint64_t directory_offset = end.get(4);
  // A saturated 16- or 32-bit field means the real value lives in the ZIP64 end record.
  if (count == 0xFFFF || directory_size == all_ones || directory_offset == all_ones) {
    // 22 for the end record, 20 for the locator, and 56 for a ZIP64 end record with no extensible
    // data.
    if (file.size() < 22 + 20 + 56) return fail("too short for the ZIP64 end records");
    fields locator(file, file.size() - 22 - 20);
    if (locator.get(4) != 0x07064b50) return fail("no ZIP64 end locator");
    // Number of the disk holding the ZIP64 end record.
    locator.get(4);
    fields zip64_end(file, locator.get(8));
    if (zip64_end.at() != file.size() - 22 - 20 - 56)
      return fail("the ZIP64 end record is not where its locator says");
    // The record's size field counts what follows itself: 56 minus 4 for the signature and 8 for
    // the field, which is 44.
    if (zip64_end.get(4) != 0x06064b50 || zip64_end.get(8) != 44)
      return fail("a bad ZIP64 end record");
    zip64_end.skip(12);  // versions and disks
    count = zip64_end.get(8);
    if (zip64_end.get(8) != count) return fail("entry counts differ in the ZIP64 end record");
    directory_size = zip64_end.get(8);
    directory_offset = zip64_end.get(8);
    contents.zip64_end = true;
  }
  const std::uint64_t directory_end = contents.zip64_end ? file.size() - 22 - 20 - 56 : file.size() - 22;
  // No gap is allowed between the directory and the end records.
  if (directory_offset + directory_size != directory_end)
    return fail("the central directory does not end where the end record begins");

  fields directory(file, directory_offset);
  for (std::uint64_t i = 0; i < count; ++i) {
    zip_entry entry;
    // 46 is the fixed part of a central header.
    if (!directory.fits(46) || directory.get(4) != 0x02014b50) return fail("a bad central header");
    directory.get(2);  // made by
    entry.version_needed = static_cast<std::uint16_t>(directory.get(2));
    const std::uint64_t flags = directory.get(2);
    if (directory.get(2) != 8) return fail("an entry that is not deflated");
    directory.get(4);  // time and date
    entry.crc32 = static_cast<std::uint32_t>(directory.get(4));
    entry.compressed_size = directory.get(4);
    entry.size = directory.get(4);
    const std::uint64_t name_size = directory.get(2);
    const std::uint64_t extra_size = directory.get(2);
    const std::uint64_t comment_size = directory.get(2);
    // Disk start (2), internal attributes (2) and external attributes (4).
    directory.get(8);  // disk, attributes
    entry.offset = directory.get(4);
    entry.name = directory.text(name_size);
    fields extra(file, directory.at());
    // Jumps to the next header; `extra` separately walks the extra field, which ends
    // `comment_size` bytes before it.
    directory.skip(extra_size + comment_size);
    while (extra.at() < directory.at() - comment_size) {
      const std::uint64_t id = extra.get(2), size = extra.get(2);
      // 0x0001 is the ZIP64 extended-information field; other fields are stepped over by their own
      // size.
      if (id != 0x0001) {
        extra.text(size);
        continue;
      }
      entry.zip64_field = true;
      std::uint64_t left = size;
      // Only the saturated values appear, always in this order; for example, with only the offset
      // at 0xFFFFFFFF, the field holds a single 8-byte value.
      for (std::uint64_t* value : {&entry.size, &entry.compressed_size, &entry.offset}) {
        if (*value != all_ones) continue;
        if (left < 8) return fail(entry.name + ": its ZIP64 field lacks a value");
        *value = extra.get(8);
        left -= 8;
      }
      // Leftover bytes mean the field carries a value whose 32-bit slot was not saturated.
      if (left != 0) return fail(entry.name + ": its ZIP64 field holds values that fit in 32 bits");
    }
    if (entry.zip64_field && entry.version_needed < 45)
      return fail(entry.name + ": a ZIP64 field needs version 4.5");

    fields local(file, entry.offset);
    // 30 is the fixed part of a local header.
    if (!local.fits(30) || local.get(4) != 0x04034b50) return fail(entry.name + ": no local header");
    entry.local_version_needed = static_cast<std::uint16_t>(local.get(2));
    if (local.get(2) != flags) return fail(entry.name + ": flags differ");
    if (local.get(2) != 8) return fail(entry.name + ": methods differ");
    // Time and date.
    local.get(4);
    // Flag bit 3 marks a streamed entry whose CRC and sizes come in a data descriptor after the
    // data.
    const bool sizes_follow = flags & 8;
    const std::uint64_t local_crc = local.get(4), local_compressed = local.get(4),
                        local_size = local.get(4);
    if (sizes_follow && (local_crc | local_compressed | local_size) != 0)
      return fail(entry.name + ": a streamed entry with sizes in its local header");
    if (local.get(2) != name_size) return fail(entry.name + ": name sizes differ");
    const std::uint64_t local_extra = local.get(2);
    if (local.text(name_size) != entry.name) return fail(entry.name + ": names differ");
    if (sizes_follow && local_extra != 0)
      return fail(entry.name + ": a streamed entry with a field in its local header");
    local.skip(local_extra);
    // Also holds when the data lies in the left-out stretch, since fits counts its bytes.
    if (!local.fits(entry.compressed_size)) return fail(entry.name + ": its data runs past the end");
    const std::uint64_t data_start = local.at();
    local.skip(entry.compressed_size);
    if (sizes_follow) {
      // Sizes that needed ZIP64 take 8-byte descriptor fields: 4+4+8+8 is 24 bytes, otherwise 16.
      const bool wide = entry.size >= all_ones || entry.compressed_size >= all_ones;
      if (!local.fits(wide ? 24 : 16) || local.get(4) != 0x08074b50 ||
          local.get(4) != entry.crc32 || local.get(wide ? 8 : 4) != entry.compressed_size ||
          local.get(wide ? 8 : 4) != entry.size)
        return fail(entry.name + ": its data descriptor does not match the directory");
    }
    if (inflate) {
      // Data inside the left-out stretch comes back empty, so inflating needs the whole file.
      const std::string_view deflated = file.from(data_start, entry.compressed_size);
      std::optional<std::string> data = inflated(deflated, entry.size);
      if (!data) return fail(entry.name + ": its data does not inflate to its size");
      if (crc_of(*data) != entry.crc32) return fail(entry.name + ": its CRC-32 is wrong");
      entry.data = std::move(*data);
    }
    contents.entries.push_back(std::move(entry));
  }
  // After `count` entries the cursor must sit exactly where the directory was said to end.
  if (directory.at() != directory_end) return fail("the central directory's size is wrong");
  return contents;
}

}  // namespace txt2csv::testing_support
