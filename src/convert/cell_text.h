// A field as the text of a worksheet cell: its characters in UTF-8, written
// straight into the worksheet's XML, escaped so that Excel and LibreOffice
// read back exactly those characters:
//   & < >                    as &amp; &lt; &gt;
//   controls other than
//   tab and line feed        as _xHHHH_ (XML 1.0 has no way to write them)
//   "_x0041_" as it stands   as _x005F_x0041_ (the underscore itself escaped,
//                            or it would be read as "A")
//   U+FFFE, U+FFFF           as _xFFFE_, _xFFFF_ (not allowed in XML)
//   a byte UTF-8 forbids     as U+FFFD
// Each function gives the count of UTF-16 units, which is how Excel counts
// a cell's characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "convert/part_compressor.h"

namespace txt2csv {

// Appends the text of a field in UTF-8.
size_t append_cell_text(std::string_view utf8, byte_buffer& xml);

// GBK fields. Each double-byte character is decoded by the system's code
// page the first time it is met and looked up after that; a field with a
// byte that forms no such pair is decoded whole, as before.
class gbk_cell_text {
 public:
  gbk_cell_text();
  size_t append(std::string_view gbk, byte_buffer& xml);

 private:
  std::uint32_t decode(unsigned char lead, unsigned char trail);

  // By lead and trail byte: the character's UTF-8 bytes and their count in
  // the top byte; 0 while not met, all ones when it is more than one character.
  std::unique_ptr<std::uint32_t[]> decoded_;
  std::string whole_;
};

}  // namespace txt2csv
