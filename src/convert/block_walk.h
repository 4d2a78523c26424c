// The conversion in 64-byte blocks, for every separator that fits it
// (fits_block_walk in byte_walk.h): each block classified into bit masks
// (byte_blocks.h), planned with operations on whole masks (block_plan.h)
// and written in few steps (block_writer.h), with the lanes of a kernel.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "convert/kernels.h"
#include "convert/table.h"
#include "convert/table_conversion.h"

namespace txt2csv {

std::unique_ptr<detail::table_conversion> make_block_walk(std::string separator,
                                                          text_encoding encoding, line_end breaks,
                                                          std::string_view table_start,
                                                          table_sink sink, kernel lanes);

}  // namespace txt2csv
