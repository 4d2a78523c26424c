// Reads a zip file back for the tests, checking as it goes what a strict
// reader would: the end records, the central directory (with its ZIP64
// fields), each local header and data descriptor against it, and each
// entry's deflated data, inflated by zlib, against its size and CRC-32.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace txt2csv::testing_support {

struct zip_entry {
  std::string name;
  std::uint16_t version_needed = 0;  // in the central directory
  std::uint16_t local_version_needed = 0;
  bool zip64_field = false;  // in the central directory
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint32_t crc32 = 0;
  std::string data;  // inflated, when asked for
};

struct zip_contents {
  std::vector<zip_entry> entries;
  bool zip64_end = false;   // the ZIP64 end record and its locator are there
  std::string failure;      // what is wrong with the file; empty when nothing
};

// A zip file's bytes, all of them, or with a stretch of entry data left
// out that is never looked into.
struct zip_bytes {
  std::string_view head;
  std::uint64_t left_out = 0;  // bytes after `head`
  std::string_view tail;       // after those

  std::uint64_t size() const { return head.size() + left_out + tail.size(); }
  // The bytes from `at`, which lie in the head or the tail; fewer at the end.
  std::string_view from(std::uint64_t at, std::uint64_t count) const;
};

// With `inflate`, each entry's data is inflated and checked; without, only
// the records are.
zip_contents read_zip(const zip_bytes& file, bool inflate = true);
inline zip_contents read_zip(std::string_view file, bool inflate = true) {
  return read_zip(zip_bytes{file, 0, {}}, inflate);
}

}  // namespace txt2csv::testing_support
