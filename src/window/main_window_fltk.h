// Builds a window from its description with FLTK widgets (create_window and
// show_window of main_window.h), and its keyboard handling.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "primitives/message_box_fltk.h"
#include "window/main_window.h"

namespace txt2csv {

class live_window : public Fl_Double_Window {
 public:
  live_window(const window_description& description, point place, const window_setting& setting);
  ~live_window() override;

  int handle(int event) override;

  const window_properties& properties() const { return description_.properties; }
  const event_window& events() const { return events_; }
  bool raising_events() const { return raising_events_; }
  void start_raising_events() { raising_events_ = true; }
  // While a routine works long on the window's thread: no input but a
  // request to stop, the busy pointer, no closing until the routine is over,
  // the progress in the title.
  bool busy() const { return busy_; }
  // What a busy window answers to an event: input dropped, drags refused,
  // Esc, the close box and Alt+F4 taken as requests to stop; none for the
  // events it handles as ever.
  std::optional<int> take_busy_event(int event);
  // Closes the window if the close box or Alt+F4 came while it was busy.
  void close_if_asked();
  // A drag of files, wherever it is over the window, is the window's: its
  // answer, and at the drop its text goes to the window (handle, FL_PASTE),
  // whose routine gets the files once the drag is over. Any other drag (of
  // text onto the separator box) is FLTK's: none. No drag is taken while a
  // message box is up.
  std::optional<int> take_drag(int event);
  std::optional<std::size_t> control_index(const Fl_Widget* widget) const;
  // The kind of the control that has the focus; none when none has.
  std::optional<control_kind> focused_kind() const;
  Fl_Widget* control_numbered(std::uint32_t number) const;
  void move_focus(tab_direction direction);
  void fit_outer_size();

 private:
  static void close_requested(Fl_Widget* widget, void*);
  void take_dropped_files(std::string_view uri_list);
  static void raise_drop_event(void* window);
  bool focus_control(std::optional<std::size_t> index);
  busy_operations busy_operations_of_this();

  const window_description& description_;
  point place_;
  window_ended_callback on_ended_;
  box_owner owner_;      // the window, to its message boxes
  event_window events_;  // what the bound routines are handed
  std::vector<Fl_Widget*> controls_;  // in the order of the description
  bool raising_events_ = false;
  bool busy_ = false;
  bool stop_asked_ = false;
  bool close_asked_ = false;
  bool dragging_files_ = false;
  bool drop_pending_ = false;  // its text comes with the next FL_PASTE
  std::vector<std::filesystem::path> dropped_;
  std::optional<std::size_t> last_focused_;
};

// Makes the toolkit's default face one that holds the Chinese texts, at the
// size of Windows' default interface font on Chinese systems, so that the
// texts fit the places the description gives them.
void use_interface_font();

// The window and its controls, hidden and raising no events yet, centred on
// a screen of that size. Needs no display.
std::unique_ptr<live_window> make_window(const window_description& description, extent screen,
                                         const window_setting& setting);

// Sees the window's events before FLTK handles them (Fl::event_dispatch):
// acts on the key presses its keyboard rules claim, and on its mapping, when
// the window manager has framed it; while it is busy, drops input and takes
// requests to stop (take_busy_event). The answer for FLTK when the event
// should go no further; none when FLTK is to handle it.
std::optional<int> handle_window_event(Fl_Window* window, int event);

// The separator box's live text (UTF-8), exactly as the user left it.
std::string separator_box_text(Fl_Window* main_window);

}  // namespace txt2csv
