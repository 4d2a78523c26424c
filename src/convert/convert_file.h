// One conversion from an input file to a table, streamed in chunks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "convert/table_destination.h"
#include "primitives/encoding.h"
#include "primitives/files.h"
#include "primitives/text.h"

namespace txt2csv {

// The separator a person typed, spelled in each encoding an input may have.
struct separator_spellings {
  text gbk;
  text utf8;  // also for UTF-16 input, which is split as UTF-8

  const text& in(input_encoding encoding) const {
    return encoding == input_encoding::gbk ? gbk : utf8;
  }
};

// Typed text, in UTF-8. A character that GBK lacks makes its GBK spelling
// match nothing.
separator_spellings spell_separator(std::string_view typed_utf8);

// Bytes that are text when they are well-formed UTF-8, and are taken as they
// are in both encodings otherwise.
separator_spellings separator_from_bytes(std::string_view bytes);

enum class conversion_outcome { done, input_missing, input_unreadable, output_failed, stopped };

struct conversion_result {
  conversion_outcome outcome;
  std::string reason;  // why it failed, for a person; empty when done
};

// Told the count of the input's bytes read so far, whenever more were read
// (every few hundred KiB, also while the input is read ahead to tell its
// encoding and line end), on the thread that called the conversion, which a
// window relies on to keep painting. A conversion that reads its input a
// second time counts from 0 again. Returning false stops the conversion:
// nothing is committed and the outcome is `stopped`.
using progress_report = std::function<bool(std::uint64_t bytes_read)>;

// Streams `input` into `table` and commits it; nothing is committed when
// reading or writing fails. Without an encoding it is told from the input
// (see encoding_detector). Where the lines end is told from the text too
// (see `line_end`), in bounded memory and reading the input at most twice.
conversion_result convert_stream(input_file& input, table_destination& table,
                                 const separator_spellings& separator,
                                 std::optional<input_encoding> encoding = std::nullopt,
                                 const progress_report& progress = {});

// Converts the file `input` into `output`, replacing `output` only on success.
conversion_result convert_file(const path& input, const path& output,
                               const separator_spellings& separator,
                               std::optional<input_encoding> encoding = std::nullopt,
                               const progress_report& progress = {});

}  // namespace txt2csv
