// The main window as data: one table of window properties and one of control
// descriptions, which each toolkit's builder walks, and the pure rules of
// placing the window, its tab cycle and its keys. At the end, what each
// toolkit's builder offers the shell.
// Texts are GBK bytes; they are only ever defined in main_window.cpp, which is
// compiled to GBK (see CMakeLists.txt), so no header holds a text literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "primitives/message_box.h"
#include "window/busy.h"

namespace txt2csv {

struct point {
  int x = 0;
  int y = 0;
  bool operator==(const point&) const = default;
};

struct extent {
  int width = 0;
  int height = 0;
  bool operator==(const extent&) const = default;
};

// A colour of the description: the platform's button face, looked up each
// time something paints, or a fixed colour.
struct colour {
  bool is_button_face = false;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
inline constexpr colour button_face{.is_button_face = true};
inline constexpr colour black{};
inline constexpr colour white{.red = 255, .green = 255, .blue = 255};

enum class control_kind { label, edit_box, button };

// How a control lays out its text.
enum class text_layout {
  single_line_centred,  // one line, centred vertically
  wrapped_from_top,     // as many lines as the width needs, the first at the top
  wrapped_centred,      // a button's text: centred both ways, wrapping when too wide
};

// Ends the program with the run-time error report for an allocation that
// failed; the shell's, handed down to the routines.
using out_of_memory_report = void (*)();

// What a bound routine is handed when its event is raised: the window the
// event belongs to, as the toolkit's builder made it.
struct event_window {
  // The window as the owner of its message boxes.
  const box_owner* message_owner = nullptr;
  // Where the program runs, as the shell gave it to the builder.
  std::filesystem::path run_directory = {};
  // The separator box's live text (UTF-8), exactly as the user left it.
  std::function<std::string()> separator_text = {};
  // The window while a routine works long on its thread.
  busy_operations busy = {};
  out_of_memory_report out_of_memory = nullptr;
};

// The bound routines. An unbound event (nullptr) has no effect.
using event_routine = void (*)(const event_window& window);
// Handed the files dropped on the window, in the order of the drop.
using drop_routine = void (*)(const event_window& window,
                              std::span<const std::filesystem::path> files);
// Answers a feedback request with a value, or with 0 when it gives none.
using feedback_routine = std::optional<std::int32_t> (*)(std::int32_t, std::int32_t);

struct window_properties {
  std::uint32_t number = 0;
  std::string_view title = {};
  point stored_place = {};  // not used: the window is centred on the screen
  extent size = {};         // the outer size, border and title bar included
  bool resizable = false;
  bool control_box = true;  // system menu and close box
  bool minimize_box = false;
  bool maximize_box = false;
  bool movable = true;
  bool own_taskbar_button = true;
  bool always_on_top = false;
  colour background = button_face;
  int icon_size = 32;
  bool enter_moves_focus = false;
  bool esc_closes = true;
  bool f1_opens_help = false;
  event_routine created = nullptr;
  drop_routine files_dropped = nullptr;  // unbound: the window takes no drops
};

struct control_description {
  std::string_view name = {};
  control_kind kind = control_kind::label;
  std::uint32_t number = 0;
  point place = {};  // within the window's client area
  extent size = {};
  bool visible = true;
  bool enabled = true;
  bool tab_stop = false;
  int tab_order = 0;
  std::string_view text = {};
  text_layout layout = text_layout::single_line_centred;
  colour text_colour = black;
  colour background = button_face;
  // Edit boxes only.
  bool sunken_edge = false;
  bool scrolls_horizontally = false;
  std::optional<int> length_limit = std::nullopt;  // none: as long as the platform allows
  // Buttons only.
  bool default_button = false;
  // Bound events.
  event_routine text_changed = nullptr;
  event_routine clicked = nullptr;
  feedback_routine feedback = nullptr;
};

struct window_description {
  window_properties properties;
  std::span<const control_description> controls;
};

inline constexpr std::uint32_t main_window_number = 1375797249;
inline constexpr std::uint32_t separator_box_number = 369164290;
inline constexpr std::uint32_t generate_button_number = 369164291;
inline constexpr std::uint32_t edition_label_number = 369164326;

extern const window_description main_window_description;

// The descriptions a program carries; the test-only build that withholds them
// links a version of its own.
std::span<const window_description* const> stored_window_descriptions();

// Centres `window` on `screen`; negative when the screen is smaller. The
// division truncates toward zero.
point centred_place(extent screen, extent window);

// The description's pixels are pixels at 96 DPI (100 % scaling); a builder
// scales them to the DPI of the screen that shows the window.
inline constexpr int description_dpi = 96;

// `length` pixels at `from_dpi` as pixels at `dpi`: to the nearest pixel,
// halves away from zero, as Windows' MulDiv rounds.
int scaled(int length, int dpi, int from_dpi = description_dpi);

struct area {
  point place;
  extent size;
  bool operator==(const area&) const = default;
};

// A control's place and size at `dpi`. Its edges are scaled rather than its
// width and height, so that controls that meet at 96 DPI meet at every DPI.
area scaled_area(point place, extent size, int dpi);

// The window's outer size at `dpi`. Its client area, which holds the
// controls, is scaled: the description's outer size less the frame at 96 DPI.
// The frame around it is the system's at `dpi`, which does not grow in step.
extent outer_size_at(extent description_size, extent frame_at_96, extent frame_at_dpi, int dpi);

// Visible, enabled and a tab stop.
bool is_focusable(const control_description& control);

// Indices of the focusable controls in tab-cycle order: by tab order, and
// among equal tab orders the control listed later first.
std::vector<std::size_t> tab_cycle(std::span<const control_description> controls);

enum class tab_direction { forward, backward };

// The control that takes the focus after `current` (an index into `controls`,
// or none): the next or previous one of the tab cycle, wrapping around. From
// outside the cycle, forward goes to its first control and backward to its
// last. None when nothing is focusable.
std::optional<std::size_t> next_focus(std::span<const control_description> controls,
                                      std::optional<std::size_t> current, tab_direction direction);

// The control that takes the focus when the window gets it: the one that last
// had it, if still focusable, else the first of the tab cycle.
std::optional<std::size_t> focus_on_activation(std::span<const control_description> controls,
                                               std::optional<std::size_t> last_focused);

enum class key { tab, escape, enter, f1, other };

struct key_press {
  key pressed = key::other;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

enum class key_action {
  pass_on,  // the focused control gets the key as usual
  ignore,   // the key goes no further and nothing happens
  focus_next,
  focus_previous,
  close_window,  // the same as the close box
  insert_tab,    // a tab into the focused edit box, as if typed: over the selection
};

// What the window makes of a key press before its focused control (of that
// kind; none when no control has the focus) sees it.
// Ctrl+Tab types a tab into an edit box, as Tab alone moves the focus; a
// tab-separated text needs that separator.
// Alt with a letter is passed on: no text marks an access key, so the
// platform finds none. Swallowing it would leave Alt looking pressed alone,
// and its release would open the system menu.
key_action action_for_key(const window_properties& window, key_press press,
                          std::optional<control_kind> focused);

// Each toolkit's builder (main_window_win32.cpp, main_window_fltk.cpp).

// A window as the toolkit's builder made it.
class live_window;

// Called when a window has gone for good, before the toolkit frees it.
using window_ended_callback = void (*)(live_window* window);

// What the shell gives a window besides its description.
struct window_setting {
  std::filesystem::path run_directory = {};  // for the bound routines
  window_ended_callback on_ended = nullptr;
  out_of_memory_report on_out_of_memory = nullptr;  // for the bound routines
};

// The window and its controls, hidden and raising no events yet, centred on
// the primary screen. Nullptr when the window or a control cannot be made;
// nothing of it is left then.
live_window* create_window(const window_description& description, const window_setting& setting);

// Starts raising its events, raises its created event and shows it; the
// focus goes to its first control when it is activated.
void show_window(live_window& window);

}  // namespace txt2csv
