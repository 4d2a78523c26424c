// The window tests link no shell, so the generate routine, which ends the
// program through it, is not linked; the description's binding resolves to
// this one.
#include "window/events.h"

namespace txt2csv {

void on_generate_clicked(const event_window&) {}

}  // namespace txt2csv
