// The generate button's clicked routine (events.h). Apart from the other
// routines: it ends the program through the shell's run-time error report,
// which the window's tests do not link.
#include <new>

#include "primitives/allocation.h"
#include "primitives/message_box.h"
#include "shell/shell.h"
#include "window/events.h"
#include "window/generate.h"

namespace txt2csv {

void on_generate_clicked(const event_window& window) {
  try {
    const generate_report report = generate_table(
        window.run_directory, spell_separator(window.separator_text()), window.busy);
    message_box(report.message, report.box_style, std::nullopt, window.message_owner);
  } catch (const std::bad_alloc&) {
    // Unwinding has removed the unfinished table; 1.csv is as it was.
    report_runtime_error(allocation_failure_message(failed_allocation_size()));
  }
}

}  // namespace txt2csv
