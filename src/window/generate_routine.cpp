// The routines of the generate button and of files dropped on the window
// (events.h). Apart from the other routines: they show message boxes, which
// are the toolkit's and which the window's tests do not link.
#include <new>

#include "primitives/message_box.h"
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
    if (window.out_of_memory) window.out_of_memory();
  }
}

}  // namespace txt2csv
