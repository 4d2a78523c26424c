// The window tests link no toolkit's message boxes, so the routines that
// show them are not linked; the description's bindings resolve to these.
#include "window/events.h"

namespace txt2csv {

void on_generate_clicked(const event_window&) {}

void on_files_dropped(const event_window&, std::span<const std::filesystem::path>) {}

}  // namespace txt2csv
