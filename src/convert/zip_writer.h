// A zip file written front to back without seeking, so that it can go to a
// pipe as well as to a file: each entry's data is written as it is made,
// followed by its CRC-32 and sizes (a data descriptor), which the central
// directory at the end repeats.
//
// ZIP64 is used only where a size or an offset needs it, and in the way
// Excel reads it: the local header keeps its zero sizes in the 32-bit fields
// and carries no ZIP64 field (Excel refuses a streamed entry that has one);
// version 4.5 is set in the local header of an entry that may grow past
// 4 GiB (Excel refuses a large entry without it), which must be told before
// its data is known; the central directory's ZIP64 field holds only the
// values that do not fit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/part_compressor.h"

namespace txt2csv {

class zip_writer {
 public:
  // Receives the file's bytes in order; false stops the writing.
  using sink = std::function<bool(std::string_view bytes)>;

  explicit zip_writer(sink out) : out_(std::move(out)) {}

  // Starts an entry of deflated data; `may_grow_large` when its data or
  // what comes before it may pass 4 GiB.
  bool begin_entry(std::string_view name, bool may_grow_large);
  // The entry's deflated bytes, in pieces of any size.
  bool write_data(std::string_view deflated);
  bool end_entry(const compressed_part& part);
  // The central directory: the file is complete.
  bool finish();

 private:
  struct entry {
    std::string name;
    std::uint64_t offset;
    bool large_version;
    compressed_part part;
  };

  bool put(std::string_view bytes);

  sink out_;
  std::uint64_t offset_ = 0;
  std::vector<entry> entries_;
};

}  // namespace txt2csv
