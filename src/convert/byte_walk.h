// The conversion a byte at a time, for the separators the block walk cannot
// take (see fits_block_walk): rare, so simple.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "convert/table.h"
#include "convert/table_conversion.h"

namespace txt2csv {

// Whether the separator's matches begin and end where the block walk can
// take them: on character boundaries known from the bytes alone, with no
// CR or LF in it, and not longer than a block.
bool fits_block_walk(std::string_view separator, text_encoding encoding);

std::unique_ptr<detail::table_conversion> make_byte_walk(std::string separator,
                                                         text_encoding encoding, line_end breaks,
                                                         std::string_view table_start,
                                                         table_sink sink);

}  // namespace txt2csv
