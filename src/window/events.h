// The routines bound to the main window's events. Only the generate button's
// does work: it is the conversion's entry (generate_routine.cpp).
#pragma once

#include <cstdint>
#include <optional>

#include "window/main_window.h"

namespace txt2csv {

void on_main_window_created(const event_window& window);
void on_separator_text_changed(const event_window& window);
void on_generate_clicked(const event_window& window);
std::optional<std::int32_t> on_edition_feedback(std::int32_t first, std::int32_t second);

}  // namespace txt2csv
