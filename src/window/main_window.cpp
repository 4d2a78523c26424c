// The texts below are written as UTF-8 and compiled to GBK bytes
// (-finput-charset=UTF-8 -fexec-charset=GBK, set in CMakeLists.txt).
#include "window/main_window.h"

#include <algorithm>

#include "window/events.h"

namespace txt2csv {

namespace {

// In the order of the description; builders create them from the last to the
// first.
constexpr control_description main_window_controls[] = {
    {.name = "标签3",
     .kind = control_kind::label,
     .number = 369164390,
     .place = {16, 8},
     .size = {88, 24},
     .text = "TXT文本间隔符"},
    {.name = "标签1",
     .kind = control_kind::label,
     .number = edition_label_number,
     .place = {232, 104},
     .size = {104, 24},
     .text = "Vornel专版 2017",
     .feedback = on_edition_feedback},
    {.name = "标签2",
     .kind = control_kind::label,
     .number = 369164309,
     .place = {8, 64},
     .size = {560, 32},
     .text = "【TXT文本说明】文本每行以回车换行符格式，每条文本中间的分隔符可以自定义。"
             "生成的后文件为EXCEL的CSV表格文件，并存贮在本程序同级目录，"
             "源文件的1.txt文本文件也需要放在本程序同级目录",
     .layout = text_layout::wrapped_from_top},
    {.name = "按钮1",
     .kind = control_kind::button,
     .number = generate_button_number,
     .place = {168, 8},
     .size = {120, 32},
     .tab_stop = true,
     .tab_order = 0,
     .text = "生成EXCEL表格",
     .layout = text_layout::wrapped_centred,
     .clicked = on_generate_clicked},
    {.name = "编辑框1",
     .kind = control_kind::edit_box,
     .number = separator_box_number,
     .place = {104, 8},
     .size = {40, 24},
     .tab_stop = true,
     .tab_order = 0,
     .text = ",",
     .background = white,
     .sunken_edge = true,
     .scrolls_horizontally = true,
     .text_changed = on_separator_text_changed},
};

}  // namespace

// The main window's properties and its control table; the builders read `stored_place` but centre
// the window instead.
const window_description main_window_description = {
    .properties = {.number = main_window_number,
                   .title = "Tabrix Vornel专版",
                   .stored_place = {50, 50},
                   .size = {670, 179},
                   .created = on_main_window_created,
                   .files_dropped = on_files_dropped},
    .controls = main_window_controls,
};

point centred_place(extent screen, extent window) {
  // Each axis is halved after subtraction and truncated. For example, a 670×179 window on a
  // 1920×1080 screen lands at (625, 450), since 901 / 2 truncates to 450.
  return {(screen.width - window.width) / 2, (screen.height - window.height) / 2};
}

int scaled(int length, int dpi, int from_dpi) {
  // The product is widened to long long, so a length times a large DPI cannot overflow int before
  // the division.
  const long long product = static_cast<long long>(length) * dpi;
  const long long half = from_dpi / 2;
  // Adding or subtracting half the divisor before the truncating division rounds halves away from
  // zero. For example, 13 at 144 DPI gives 1872 + 48 = 1920, and 1920 / 96 = 20; −13 gives −20.
  return static_cast<int>((product < 0 ? product - half : product + half) / from_dpi);
}

area scaled_area(point place, extent size, int dpi) {
  // Both edges are scaled on their own and the size is their difference. The label ending at x =
  // 104 and the edit box starting at 104 both map to 156 at 144 DPI, so they still touch.
  const point start{scaled(place.x, dpi), scaled(place.y, dpi)};
  const point end{scaled(place.x + size.width, dpi), scaled(place.y + size.height, dpi)};
  return {start, {end.x - start.x, end.y - start.y}};
}

extent outer_size_at(extent description_size, extent frame_at_96, extent frame_at_dpi, int dpi) {
  // Only the client part is scaled, and the frame at `dpi` is added unscaled. For example, 670
  // wide with a 16-pixel frame at 96 DPI and a 20-pixel frame at 144 DPI gives scaled(654) = 981,
  // plus 20 = 1001.
  return {scaled(description_size.width - frame_at_96.width, dpi) + frame_at_dpi.width,
          scaled(description_size.height - frame_at_96.height, dpi) + frame_at_dpi.height};
}

bool is_focusable(const control_description& control) {
  return control.visible && control.enabled && control.tab_stop;
}

std::vector<std::size_t> tab_cycle(std::span<const control_description> controls) {
  std::vector<std::size_t> cycle;
  // The loop collects indices from last to first, so the stable sort below keeps later-listed
  // controls ahead among equal tab orders. Here the button and edit box both have order 0, so the
  // cycle is edit box (4), then button (3).
  for (std::size_t index = controls.size(); index-- > 0;)
    if (is_focusable(controls[index])) cycle.push_back(index);
  // Listed later first among equals: walked backwards, then kept in place.
  std::ranges::stable_sort(cycle, {}, [&](std::size_t index) { return controls[index].tab_order; });
  return cycle;
}

std::optional<std::size_t> next_focus(std::span<const control_description> controls,
                                      std::optional<std::size_t> current, tab_direction direction) {
  // The cycle is rebuilt on every call, so changes to visibility or enabled state take effect at
  // once.
  const std::vector<std::size_t> cycle = tab_cycle(controls);
  if (cycle.empty()) return std::nullopt;
  const bool forward = direction == tab_direction::forward;
  // A current control that is not in the cycle, such as a label, is treated as no focus at all.
  auto at = current ? std::ranges::find(cycle, *current) : cycle.end();
  if (at == cycle.end()) return forward ? cycle.front() : cycle.back();
  // The ends wrap around: with cycle [4, 3], forward from 3 returns 4, and backward from 4 returns
  // 3.
  if (forward) return ++at == cycle.end() ? cycle.front() : *at;
  return at == cycle.begin() ? cycle.back() : *--at;
}

std::optional<std::size_t> focus_on_activation(std::span<const control_description> controls,
                                               std::optional<std::size_t> last_focused) {
  // The index is bounds-checked before use, and it is kept only while it is still visible, enabled
  // and a tab stop.
  if (last_focused && *last_focused < controls.size() && is_focusable(controls[*last_focused]))
    return last_focused;
  return next_focus(controls, std::nullopt, tab_direction::forward);
}

key_action action_for_key(const window_properties& window, key_press press,
                          std::optional<control_kind> focused) {
  // Each case below needs an exact set of modifiers; any other combination falls through to
  // pass_on.
  const bool no_modifier = !press.ctrl && !press.shift && !press.alt;
  switch (press.pressed) {
    case key::tab:
      if (no_modifier) return key_action::focus_next;
      if (press.shift && !press.ctrl && !press.alt) return key_action::focus_previous;
      // Comparing against an empty optional is false, so Ctrl+Tab with no focused control, or with
      // a button focused, is passed on.
      if (press.ctrl && !press.shift && !press.alt && focused == control_kind::edit_box)
        return key_action::insert_tab;
      break;
    case key::escape:
      if (no_modifier && window.esc_closes) return key_action::close_window;
      break;
    case key::enter:
      if (no_modifier && window.enter_moves_focus) return key_action::focus_next;
      break;
    case key::f1:
      // F1 is swallowed unless the window offers help; with help on, it is passed on.
      if (no_modifier && !window.f1_opens_help) return key_action::ignore;
      break;
    case key::other: break;
  }
  return key_action::pass_on;
}

}  // namespace txt2csv
