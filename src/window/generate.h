// The generate button's work and words: converts 1.txt in the run directory
// into 1.csv there and says how it went, in the message the box shows.
#pragma once

#include <string_view>

#include "convert/convert_file.h"
#include "primitives/files.h"
#include "primitives/message_box.h"
#include "window/busy.h"

namespace txt2csv {

struct generate_report {
  std::string_view message;  // UTF-8
  unsigned box_style;        // the icon: information on success, else a warning
};

// The window stays busy until the table is done or has failed, so the busy
// state is over when the report is shown.
generate_report generate_table(const path& run_directory, const separator_spellings& separator,
                               const busy_operations& busy = {});

}  // namespace txt2csv
