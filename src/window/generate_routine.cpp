// The routines of the generate button and of files dropped on the window
// (events.h). Apart from the other routines: they show message boxes, which
// are the toolkit's and which the window's tests do not link.
#include <new>

#include "primitives/message_box.h"
#include "window/events.h"
#include "window/generate.h"

namespace txt2csv {

namespace {

// Converts as `work` does and says how it went. Running out of memory ends
// the program with the run-time error report; unwinding has removed the
// unfinished table, and the old one is as it was.
template <typename Work>
void convert_and_report(const event_window& window, Work work) {
  try {
    const generate_report report = work(spell_separator(window.separator_text()));
    message_box(report.message, report.box_style, std::nullopt, window.message_owner);
  } catch (const std::bad_alloc&) {
    if (window.out_of_memory) window.out_of_memory();
  }
}

}  // namespace

void on_generate_clicked(const event_window& window) {
  convert_and_report(window, [&](const separator_spellings& separator) {
    return generate_table(window.run_directory, separator, window.busy);
  });
}

void on_files_dropped(const event_window& window, std::span<const std::filesystem::path> files) {
  convert_and_report(window, [&](const separator_spellings& separator) {
    return convert_dropped_files(files, separator, window.busy);
  });
}

}  // namespace txt2csv
