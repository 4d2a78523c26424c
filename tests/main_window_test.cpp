/*
 * Checks the window description that holds no platform code, and the pure rules built on it: where
 * controls sit, how the window is centred and scaled for a DPI, which controls take the focus in
 * what order, and what each key press does. Almost every test is a table of cases fed to one
 * function, with the inputs streamed into the failure message. Controls are picked by fixed
 * indices into the description's control list, so a reordered list needs the index constants
 * changed with it. None of these tests needs a display.
 */
#include "window/main_window.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace txt2csv {
namespace {

// A view onto the description's own control array, in listed order; the index constants below
// depend on that order.
const std::span<const control_description> main_controls = main_window_description.controls;

// Indices into the main window's controls.
constexpr std::size_t separator_caption = 0, edition_label = 1, instructions_label = 2,
                      generate_button = 3, separator_box = 4;

TEST(main_window_description, texts_are_gbk_bytes) {
  EXPECT_EQ(main_window_description.properties.title, "Tabrix Vornel\xD7\xA8\xB0\xE6");
  EXPECT_EQ(main_controls[separator_box].name,
            "\xB1\xE0\xBC\xAD\xBF\xF2"
            "1");
}

// The set starts with the window's own number, so a control that reuses it fails just as two
// controls sharing a number do.
TEST(main_window_description, controls_fit_the_window_and_do_not_overlap) {
  std::set<std::uint32_t> numbers{main_window_description.properties.number};
  for (std::size_t i = 0; i < main_controls.size(); ++i) {
    const control_description& a = main_controls[i];
    EXPECT_TRUE(numbers.insert(a.number).second) << a.number;
    EXPECT_LE(a.place.x + a.size.width, main_window_description.properties.size.width);
    EXPECT_LE(a.place.y + a.size.height, main_window_description.properties.size.height);
    for (std::size_t j = i + 1; j < main_controls.size(); ++j) {
      const control_description& b = main_controls[j];
      // Two rectangles are apart when one ends at or before the other begins on either axis;
      // controls whose edges merely touch count as apart.
      const bool apart =
          a.place.x + a.size.width <= b.place.x || b.place.x + b.size.width <= a.place.x ||
          a.place.y + a.size.height <= b.place.y || b.place.y + b.size.height <= a.place.y;
      EXPECT_TRUE(apart) << i << " overlaps " << j;
    }
  }
}

// The caption must meet the box exactly, with no gap and no overlap; the scaling test below keeps
// this join at every DPI.
TEST(main_window_description, separator_caption_ends_where_the_box_begins) {
  const control_description& caption = main_controls[separator_caption];
  EXPECT_EQ(caption.place.x + caption.size.width, main_controls[separator_box].place.x);
}

struct placement_case {
  extent screen;
  point place;
};

// The place is (screen − window) / 2 on each axis, with C++ division truncating toward zero: 1920
// − 670 = 1250 gives 625, and 1080 − 179 = 901 gives 450. A window larger than the screen gets a
// negative place and is not clamped: 600 − 670 = −70 gives −35.
TEST(centred_place, truncates_toward_zero) {
  const placement_case cases[] = {
      {{1920, 1080}, {625, 450}}, {{1366, 768}, {348, 294}}, {{670, 179}, {0, 0}},
      {{671, 180}, {0, 0}},       {{641, 480}, {-14, 150}},  // -29 / 2: -14, where rounding down
                                                             // would give -15
      {{600, 100}, {-35, -39}},
  };
  for (const placement_case& c : cases)
    EXPECT_EQ(centred_place(c.screen, main_window_description.properties.size), c.place)
        << c.screen.width << " x " << c.screen.height;
}

// The scaled value is length × dpi / from_dpi, rounded to the nearest integer with halves away
// from zero, so −5 at 144 from 96 is −7.5 and becomes −8.
TEST(scaled, rounds_as_muldiv) {
  const struct {
    int length, dpi, from_dpi, expected;
  } cases[] = {
      {670, 96, 96, 670},
      {179, 144, 96, 269},  // 268.5: halves away from zero
      {179, 120, 96, 224},  // 223.75
      {1, 168, 96, 2},      // 1.75
      {1, 110, 96, 1},      // 1.15
      {0, 192, 96, 0},
      {-5, 144, 96, -8},  // font heights are negative, and round alike
      {-12, 144, 96, -18},
      {-11, 120, 96, -14},   // -13.75
      {-18, 96, 144, -12},   // from another DPI
      {-17, 144, 120, -20},  // -20.4
  };
  for (const auto& c : cases)
    EXPECT_EQ(scaled(c.length, c.dpi, c.from_dpi), c.expected)
        << c.length << " from " << c.from_dpi << " to " << c.dpi;
}

// The expected values use truncating integer arithmetic, so the comparison at 144 holds only while
// every place and size in the description is even; an odd one would scale to a half and then
// depend on how halves are rounded.
TEST(scaled_area, every_control_the_same_at_96_dpi_and_half_again_at_144) {
  for (const control_description& control : main_controls) {
    EXPECT_EQ(scaled_area(control.place, control.size, 96), (area{control.place, control.size}));
    const area at_144 = scaled_area(control.place, control.size, 144);
    EXPECT_EQ(at_144.place, (point{control.place.x * 3 / 2, control.place.y * 3 / 2}));
    EXPECT_EQ(at_144.size, (extent{control.size.width * 3 / 2, control.size.height * 3 / 2}));
  }
}

TEST(scaled_area, controls_that_meet_still_meet_when_scaling_rounds) {
  // One pixel wide at 1 and at 2: at 150 % the place and the width of the
  // first, 1.5 each, would both round up and overlap the second.
  const area first = scaled_area({1, 0}, {1, 10}, 144);
  const area second = scaled_area({2, 0}, {1, 10}, 144);
  EXPECT_EQ(first.place.x + first.size.width, second.place.x);
  // The join between caption and box is checked at the common scale steps from 100 % to 200 %,
  // including 106, where the factor is not a round fraction.
  for (const int dpi : {96, 106, 120, 144, 168, 192}) {
    const area caption = scaled_area(main_controls[separator_caption].place,
                                     main_controls[separator_caption].size, dpi);
    const area box =
        scaled_area(main_controls[separator_box].place, main_controls[separator_box].size, dpi);
    EXPECT_EQ(caption.place.x + caption.size.width, box.place.x) << dpi;
  }
}

// The client area is the description's size less the frame at 96, scaled, and then the frame at
// the target DPI is added. In the third case, 179 − 38 = 141 scales to 211.5, which rounds to 212,
// and adding 57 gives 269.
TEST(outer_size_at, scales_the_client_area_and_puts_the_frame_of_that_dpi_around_it) {
  const extent size = main_window_description.properties.size;
  const struct {
    extent frame_at_96, frame_at_dpi;
    int dpi;
    extent expected;
  } cases[] = {
      {{6, 25}, {6, 25}, 96, {670, 179}},      // at 96 DPI exactly the description's size
      {{6, 25}, {6, 34}, 144, {1002, 265}},    // 664 x 154 becomes 996 x 231
      {{16, 38}, {24, 57}, 144, {1005, 269}},  // a frame that grows in step: all of it
      {{6, 25}, {6, 30}, 120, {836, 223}},     // 830 x 192.5
  };
  for (const auto& c : cases)
    EXPECT_EQ(outer_size_at(size, c.frame_at_96, c.frame_at_dpi, c.dpi), c.expected) << c.dpi;
}

// Every other field keeps its default, which the cases below take to be visible and enabled; a
// default control such as `label` is not a tab stop.
control_description focusable(int tab_order) { return {.tab_stop = true, .tab_order = tab_order}; }

struct cycle_case {
  std::string name;
  std::vector<control_description> controls;
  std::vector<std::size_t> cycle;
};

// The cycle lists indices by ascending tab order, with ties going to the later-listed control
// first. In "mixed", order 0 holds indices 1 and 3, giving 3, 1, and order 1 holds 0 and 2, giving
// 2, 0.
TEST(tab_cycle, ranks_by_tab_order_then_later_listed_first) {
  const control_description hidden{.visible = false, .tab_stop = true};
  const control_description disabled{.enabled = false, .tab_stop = true};
  const control_description label{};
  const cycle_case cases[] = {
      {"the main window",
       {main_controls.begin(), main_controls.end()},
       {separator_box, generate_button}},
      {"by tab order", {focusable(2), focusable(0), focusable(1)}, {1, 2, 0}},
      {"equal orders, later listed first", {focusable(0), focusable(0), focusable(0)}, {2, 1, 0}},
      {"mixed", {focusable(1), focusable(0), focusable(1), focusable(0)}, {3, 1, 2, 0}},
      {"hidden, disabled and labels left out", {hidden, focusable(0), disabled, label}, {1}},
      {"nothing focusable", {label, hidden}, {}},
  };
  for (const cycle_case& c : cases) EXPECT_EQ(tab_cycle(c.controls), c.cycle) << c.name;
}

struct focus_case {
  std::optional<std::size_t> from;
  tab_direction direction;
  std::optional<std::size_t> to;
};

// Starting from no control or from a control outside the cycle (a label), forward gives the
// cycle's first entry and backward its last. The main cycle is box, then button.
TEST(next_focus, alternates_between_box_and_button) {
  using enum tab_direction;
  const focus_case cases[] = {
      {separator_box, forward, generate_button},    {generate_button, forward, separator_box},
      {separator_box, backward, generate_button},   {generate_button, backward, separator_box},
      {std::nullopt, forward, separator_box},       {std::nullopt, backward, generate_button},
      {instructions_label, forward, separator_box}, {edition_label, backward, generate_button},
  };
  for (const focus_case& c : cases)
    EXPECT_EQ(next_focus(main_controls, c.from, c.direction), c.to)
        << (c.from ? std::to_string(*c.from) : "none");
}

// Starting from the last index, forward wraps to 0. A list whose only control is a default one has
// an empty cycle, so there is no next focus.
TEST(next_focus, wraps_around_a_longer_cycle) {
  const std::vector<control_description> controls = {focusable(0), focusable(1), focusable(2)};
  std::vector<std::size_t> visited;
  std::optional<std::size_t> at = 2;
  for (int step = 0; step < 4; ++step)
    visited.push_back(*(at = next_focus(controls, at, tab_direction::forward)));
  EXPECT_EQ(visited, (std::vector<std::size_t>{0, 1, 2, 0}));
  EXPECT_EQ(next_focus(controls, 0, tab_direction::backward), 2u);
  EXPECT_EQ(next_focus(std::vector<control_description>{{}}, 0, tab_direction::forward),
            std::nullopt);
}

// A control that is in the tab cycle keeps the focus. Anything else, including no control, a
// label, or an index past the end, falls back to the cycle's first entry, the separator box.
TEST(focus_on_activation, returns_to_the_last_focused_control) {
  EXPECT_EQ(focus_on_activation(main_controls, generate_button), generate_button);
  EXPECT_EQ(focus_on_activation(main_controls, separator_box), separator_box);
  EXPECT_EQ(focus_on_activation(main_controls, std::nullopt), separator_box);
  EXPECT_EQ(focus_on_activation(main_controls, separator_caption), separator_box);
  EXPECT_EQ(focus_on_activation(main_controls, 99), separator_box);
}

// `focused` defaults to the edit box, so most cases describe a press in the separator box.
struct key_case {
  key pressed;
  std::string modifiers;  // "ctrl", "shift", "alt", joined by "+"
  key_action action;
  std::optional<control_kind> focused = control_kind::edit_box;  // as at start-up
};

// Each modifier is found by substring, so "ctrl+shift" sets both and the order of the names does
// not matter.
key_press press_of(const key_case& c) {
  const auto held = [&](const char* name) { return c.modifiers.find(name) != std::string::npos; };
  return {c.pressed, held("ctrl"), held("shift"), held("alt")};
}

void expect_actions(std::span<const key_case> cases) {
  for (const key_case& c : cases)
    EXPECT_EQ(action_for_key(main_window_description.properties, press_of(c), c.focused), c.action)
        << static_cast<int>(c.pressed) << " " << c.modifiers << " on "
        << (c.focused ? static_cast<int>(*c.focused) : -1);
}

// Escape closes and F1 is swallowed only when no modifier is held; any modifier turns either one
// into pass_on, as does any key not listed.
TEST(action_for_key, main_window_keys) {
  using enum key;
  using enum key_action;
  const key_case cases[] = {
      {tab, "", focus_next},
      {tab, "shift", focus_previous},
      {tab, "ctrl", insert_tab},
      {tab, "ctrl+shift", pass_on},
      {escape, "", close_window},
      {escape, "shift", pass_on},
      {enter, "", pass_on},
      {f1, "", ignore},
      {f1, "shift", pass_on},
      {f1, "alt", pass_on},
      {other, "", pass_on},
      {other, "alt", pass_on},  // Alt+F4 closes, Alt with a letter finds no access key
  };
  expect_actions(cases);
}

// Ctrl+Tab types a tab only when the edit box has the focus and neither Shift nor Alt is held;
// plain Tab and Shift+Tab move the focus whatever has it, even when nothing does.
TEST(action_for_key, ctrl_tab_types_a_tab_into_an_edit_box_only) {
  using enum key;
  using enum key_action;
  using enum control_kind;
  const key_case cases[] = {
      {tab, "ctrl", insert_tab, edit_box},
      {tab, "ctrl", pass_on, button},
      {tab, "ctrl", pass_on, label},
      {tab, "ctrl", pass_on, std::nullopt},
      // Left to the platform.
      {tab, "ctrl+shift", pass_on, edit_box},
      {tab, "ctrl+alt", pass_on, edit_box},
      {tab, "ctrl+shift+alt", pass_on, edit_box},
      // Tab and Shift+Tab move the focus from either control.
      {tab, "", focus_next, edit_box},
      {tab, "", focus_next, button},
      {tab, "shift", focus_previous, edit_box},
      {tab, "shift", focus_previous, button},
      {tab, "", focus_next, std::nullopt},
  };
  expect_actions(cases);
}

// The mapping reads the window's properties rather than fixed rules: with esc_closes cleared,
// Escape passes on, and with enter_moves_focus set, Enter moves the focus. `{key::escape}` leaves
// every modifier unset.
TEST(action_for_key, follows_the_window_properties) {
  window_properties properties = main_window_description.properties;
  properties.esc_closes = false;
  properties.enter_moves_focus = true;
  EXPECT_EQ(action_for_key(properties, {key::escape}, control_kind::edit_box), key_action::pass_on);
  EXPECT_EQ(action_for_key(properties, {key::enter}, control_kind::edit_box),
            key_action::focus_next);
}

}  // namespace
}  // namespace txt2csv
