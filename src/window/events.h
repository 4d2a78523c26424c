// The routines bound to the main window's events. The generate button's and
// the drop's do work: they are the conversion's entries (generate_routine.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "window/main_window.h"

namespace txt2csv {

void on_main_window_created(const event_window& window);
void on_separator_text_changed(const event_window& window);
void on_generate_clicked(const event_window& window);
void on_files_dropped(const event_window& window, std::span<const std::filesystem::path> files);
std::optional<std::int32_t> on_edition_feedback(std::int32_t first, std::int32_t second);

}  // namespace txt2csv
