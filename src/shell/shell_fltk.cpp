// The shell's operations that are FLTK's.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdlib>
#include <optional>
#include <system_error>

#include "primitives/code_page.h"
#include "primitives/message_box.h"
#include "shell/shell.h"
#include "window/main_window_fltk.h"

namespace txt2csv {

namespace {

// Set by end_event_loop.
std::optional<int> loop_exit_code;

// Every event passes the windows' own handling before FLTK's, as every
// message passes the keyboard handling on Windows.
int offer_to_windows(int event, Fl_Window* window) {
  if (const std::optional<int> answer = handle_window_event(window, event)) return *answer;
  return Fl::handle_(event, window);
}

}  // namespace

void start_toolkit() {
  use_interface_font();
  Fl_Window::default_xclass("txt2csv");
  Fl::event_dispatch(offer_to_windows);
}

std::filesystem::path executable_directory() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path.parent_path();
}

void enter_directory(const std::filesystem::path& directory) {
  std::error_code ignored;
  std::filesystem::current_path(directory, ignored);
}

int run_event_loop() {
  while (!loop_exit_code) Fl::wait();
  return *loop_exit_code;
}

void end_event_loop(int exit_code) { loop_exit_code = exit_code; }

void show_error_box(std::string_view message, std::string_view title) {
  message_box(utf8_from_gbk(message), box_style::icon_error, utf8_from_gbk(title));
}

void end_process(int exit_code) { std::exit(exit_code); }

}  // namespace txt2csv
