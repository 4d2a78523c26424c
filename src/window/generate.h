// The work and words of the generate button, which converts 1.txt in the run
// directory into 1.csv there, and of files dropped on the window, each
// converted into a table beside it; the message the box shows says how it
// went.
#pragma once

#include <span>
#include <string>

#include "convert/convert_file.h"
#include "primitives/files.h"
#include "primitives/message_box.h"
#include "window/busy.h"

namespace txt2csv {

struct generate_report {
  std::string message;  // UTF-8
  unsigned box_style;   // the icon: information when all went as asked, else a warning
};

// The window stays busy until the table is done or has failed, so the busy
// state is over when the report is shown.
generate_report generate_table(const path& run_directory, const separator_spellings& separator,
                               const busy_operations& busy = {});

// The table a dropped file becomes: beside it, with the extension .csv in
// place of its own (对账单.txt gives 对账单.csv), or added to a name without
// one.
path table_name_for(const path& file);

// Converts each dropped file into its table, one after another, exactly as
// the button converts 1.txt, the window busy and its progress over all of
// them. A folder, a .csv (its table would be itself), a table name the file
// system refuses and a name that is no full path (what names no file here,
// such as a link to a web page) are refused, and change nothing. A stop
// asked meanwhile stops the file being converted and leaves those after it.
// The report says how each went: for one file the button's message with its
// names, for several one line each under a count of the tables made.
generate_report convert_dropped_files(std::span<const path> files,
                                      const separator_spellings& separator,
                                      const busy_operations& busy = {});

}  // namespace txt2csv
