// The shell's state and operations, the same for every toolkit; what differs
// is each toolkit's (shell_win32.cpp, shell_fltk.cpp).
#include "shell/shell.h"

#include <algorithm>
#include <vector>

#include "primitives/allocation.h"
#include "window/main_window.h"

namespace txt2csv {

namespace {

struct loaded_window_entry {
  const window_description* description;
  live_window* window = nullptr;  // none before it is loaded and after it has gone
};

struct shell_state {
  std::filesystem::path run_directory;
  std::vector<loaded_window_entry> windows;
  bool loop_started = false;
  exit_routines routines;
};

shell_state& shell() {
  static shell_state state;
  return state;
}

bool any_window_exists() {
  return std::ranges::any_of(shell().windows,
                             [](const loaded_window_entry& entry) { return entry.window; });
}

// A window that ends before the loop has started ends nothing: the loop then
// finds no window and returns at once.
void end_of_window(live_window* window) {
  for (loaded_window_entry& entry : shell().windows)
    if (entry.window == window) entry.window = nullptr;
  if (shell().loop_started && !any_window_exists()) end_event_loop(0);
}

}  // namespace

void start_shell() {
  start_toolkit();
  shell_state& state = shell();
  state.run_directory = executable_directory();
  if (!state.run_directory.empty()) enter_directory(state.run_directory);
  for (const window_description* description : stored_window_descriptions())
    state.windows.push_back({description});
}

const std::filesystem::path& run_directory() { return shell().run_directory; }

void register_exit_routine(exit_routine routine) { shell().routines.add(routine); }

void load_window(std::uint32_t window_number) {
  shell_state& state = shell();
  const auto entry = std::ranges::find(state.windows, window_number, [](const auto& loaded) {
    return loaded.description->properties.number;
  });
  if (entry == state.windows.end()) report_runtime_error(window_load_failure_message());
  entry->window = create_window(*entry->description,
                                {run_directory(), end_of_window, report_out_of_memory});
  if (entry->window == nullptr) report_runtime_error(window_load_failure_message());
  show_window(*entry->window);
}

int run_message_loop() {
  shell().loop_started = true;
  if (!any_window_exists()) return 0;
  return run_event_loop();
}

void end_program(int exit_code) {
  shell().windows.clear();
  shell().routines.run_all();
  end_process(exit_code);
}

void report_runtime_error(std::string_view message) {
  show_error_box(runtime_error_box_text(message), runtime_error_box_title());
  shell().routines.clear();
  end_program(-1);
}

void report_out_of_memory() {
  report_runtime_error(allocation_failure_message(failed_allocation_size()));
}

}  // namespace txt2csv
