/*
 * Writes a zip file front to back through the sink, one record after another, and counts every
 * byte it hands over in offset_ so that each entry's header offset and the central directory's
 * offset are known without seeking. Each entry takes begin_entry, then write_data any number of
 * times, then end_entry with the part's CRC-32 and sizes. finish comes once, after the last entry.
 * entries_ keeps each entry's name, header offset, version and sizes, and finish writes all of
 * them again in the central directory. ZIP64 records and fields are added only when a value
 * reaches its 32-bit limit, or when the entry count reaches its 16-bit limit.
 */
#include "convert/zip_writer.h"

namespace txt2csv {

namespace {

constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t data_descriptor_signature = 0x08074b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t zip64_end_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::uint32_t end_signature = 0x06054b50;

constexpr std::uint16_t plain_version = 20;  // deflate
constexpr std::uint16_t zip64_version = 45;
// Flag bit 3 puts the CRC-32 and sizes in a data descriptor after the data, so the local header
// never needs to be rewritten.
constexpr std::uint16_t sizes_follow_data = 1 << 3;
constexpr std::uint16_t deflated = 8;
// 1980-01-01 00:00, the earliest time a zip file holds: the same bytes for
// the same table, whenever it is made.
constexpr std::uint16_t dos_time = 0;
constexpr std::uint16_t dos_date = (0 << 9) | (1 << 5) | 1;
constexpr std::uint16_t zip64_field = 0x0001;

// A value equal to all ones already counts as too large, because all ones in a 32-bit field means
// "see the ZIP64 field"; that is why the tests below use >= rather than >.
constexpr std::uint64_t max32 = 0xFFFFFFFF;
constexpr std::uint64_t max16 = 0xFFFF;

// Little-endian fields appended to a record.
class record {
 public:
  record& u16(std::uint64_t value) { return bytes(value, 2); }
  record& u32(std::uint64_t value) { return bytes(value, 4); }
  record& u64(std::uint64_t value) { return bytes(value, 8); }
  record& text(std::string_view value) {
    bytes_ += value;
    return *this;
  }
  std::string_view view() const { return bytes_; }

 private:
  record& bytes(std::uint64_t value, int count) {
    // Byte i holds bits 8i to 8i+7, lowest first: u16(0x0102) appends 02 then 01, and any bits
    // above `count` bytes are dropped.
    for (int i = 0; i < count; ++i) bytes_ += static_cast<char>(value >> (8 * i) & 0xFF);
    return *this;
  }
  std::string bytes_;
};

// What does not fit in 32 bits is written as all ones there and in full in
// the ZIP64 field.
std::uint64_t or_all_ones(std::uint64_t value) { return value >= max32 ? max32 : value; }

}  // namespace

bool zip_writer::put(std::string_view bytes) {
  // The offset counts every byte handed to the sink, whether or not the sink accepts it.
  offset_ += bytes.size();
  return out_(bytes);
}

bool zip_writer::begin_entry(std::string_view name, bool may_grow_large) {
  // An entry whose header starts at or past 4 GiB also needs version 4.5, since its offset will be
  // written to the central directory's ZIP64 field.
  const bool large_version = may_grow_large || offset_ >= max32;
  // offset_ is read before put advances it, so it is where this local header begins; the CRC-32
  // and sizes are filled in by end_entry.
  entries_.push_back({std::string(name), offset_, large_version, {}});
  record header;
  header.u32(local_header_signature)
      .u16(large_version ? zip64_version : plain_version)
      .u16(sizes_follow_data)
      .u16(deflated)
      .u16(dos_time)
      .u16(dos_date)
      .u32(0)  // CRC-32 and sizes: in the data descriptor
      .u32(0)
      .u32(0)
      .u16(name.size())
      .u16(0)
      .text(name);
  return put(header.view());
}

bool zip_writer::write_data(std::string_view deflated_bytes) { return put(deflated_bytes); }

bool zip_writer::end_entry(const compressed_part& part) {
  // Applies to the entry most recently begun, so every call must follow its own begin_entry.
  entry& current = entries_.back();
  current.part = part;
  record descriptor;
  descriptor.u32(data_descriptor_signature).u32(part.crc32);
  // If either size reaches 4 GiB, both sizes are written as 8 bytes: compressed 3 GiB with size 5
  // GiB gives u64 and u64.
  if (part.size >= max32 || part.compressed_size >= max32)
    descriptor.u64(part.compressed_size).u64(part.size);
  else
    descriptor.u32(part.compressed_size).u32(part.size);
  return put(descriptor.view());
}

bool zip_writer::finish() {
  const std::uint64_t directory_offset = offset_;
  for (const entry& e : entries_) {
    record zip64;
    // ZIP64 values go in the fixed order size, compressed size, offset, and only those that do not
    // fit are included. For example, an offset alone past 4 GiB gives 8 bytes of values.
    if (e.part.size >= max32) zip64.u64(e.part.size);
    if (e.part.compressed_size >= max32) zip64.u64(e.part.compressed_size);
    if (e.offset >= max32) zip64.u64(e.offset);
    const std::string_view zip64_values = zip64.view();
    // Keeps the version that the local header announced, so that both headers agree.
    const bool large = e.large_version || !zip64_values.empty();
    record header;
    header.u32(central_header_signature)
        .u16(large ? zip64_version : plain_version)  // made by: MS-DOS, this version
        .u16(large ? zip64_version : plain_version)
        .u16(sizes_follow_data)
        .u16(deflated)
        .u16(dos_time)
        .u16(dos_date)
        .u32(e.part.crc32)
        .u32(or_all_ones(e.part.compressed_size))
        .u32(or_all_ones(e.part.size))
        .u16(e.name.size())
        .u16(zip64_values.empty() ? 0 : 4 + zip64_values.size())
        .u16(0)  // comment
        .u16(0)  // disk
        .u16(0)  // internal attributes
        .u32(0)  // external attributes
        .u32(or_all_ones(e.offset))
        .text(e.name);
    if (!zip64_values.empty()) header.u16(zip64_field).u16(zip64_values.size()).text(zip64_values);
    if (!put(header.view())) return false;
  }
  const std::uint64_t directory_size = offset_ - directory_offset;
  const std::uint64_t count = entries_.size();
  // A directory that starts or reaches 4 GiB, or holds 65535 entries or more, needs the ZIP64 end
  // record and its locator.
  if (directory_offset >= max32 || directory_size >= max32 || count >= max16) {
    const std::uint64_t zip64_end_offset = offset_;
    record zip64_end;
    // The ZIP64 end record is followed directly by its locator, which points back to
    // zip64_end_offset; the final 1 is the count of disks.
    zip64_end.u32(zip64_end_signature)
        .u64(44)  // the size of the rest of this record
        .u16(zip64_version)
        .u16(zip64_version)
        .u32(0)
        .u32(0)
        .u64(count)
        .u64(count)
        .u64(directory_size)
        .u64(directory_offset)
        .u32(zip64_locator_signature)
        .u32(0)
        .u64(zip64_end_offset)
        .u32(1);
    if (!put(zip64_end.view())) return false;
  }
  record end;
  end.u32(end_signature)
      .u16(0)
      .u16(0)
      .u16(count >= max16 ? max16 : count)
      .u16(count >= max16 ? max16 : count)
      .u32(or_all_ones(directory_size))
      .u32(or_all_ones(directory_offset))
      .u16(0);
  return put(end.view());
}

}  // namespace txt2csv
