#include "window/main_window_fltk.h"

#include <X11/Xatom.h>
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/x.H>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <vector>

#include "primitives/code_page.h"
#include "primitives/line_breaks_fltk.h"
#include "window/uri_list.h"
#include "window/window_icon.h"

namespace txt2csv {

namespace {

// Windows' DEFAULT_GUI_FONT on Chinese systems is 12 pixels high.
constexpr Fl_Fontsize interface_font_size = 12;

// The family fontconfig gives sans-serif Chinese text; with the desktop's
// plain "sans" a Chinese text would show as boxes wherever that face lacks
// the characters, as FLTK draws a whole text in one face.
std::string chinese_sans_family() {
  std::string family = "sans";
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans:lang=zh-cn"));
  if (pattern == nullptr) return family;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
      family = reinterpret_cast<const char*>(name);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return family;
}

Fl_Color colour_value(colour wanted) {
  return wanted.is_button_face ? FL_BACKGROUND_COLOR
                               : fl_rgb_color(wanted.red, wanted.green, wanted.blue);
}

// The frame the window manager has put around a window: left, right, top,
// bottom; nothing before it has framed it, or without a window manager.
std::optional<std::array<long, 4>> frame_extents(Fl_Window* window) {
  const Atom property = XInternAtom(fl_display, "_NET_FRAME_EXTENTS", True);
  if (property == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(fl_display, fl_xid(window), property, 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &remaining, &data) != Success)
    return std::nullopt;
  std::optional<std::array<long, 4>> extents;
  if (data != nullptr && type == XA_CARDINAL && format == 32 && count == 4) {
    const auto* values = reinterpret_cast<const long*>(data);
    extents = {values[0], values[1], values[2], values[3]};
  }
  if (data != nullptr) XFree(data);
  return extents;
}

void raise_control_event(Fl_Widget* widget, void* data) {
  const auto& control = *static_cast<const control_description*>(data);
  auto* live = dynamic_cast<live_window*>(widget->window());
  if (live == nullptr || !live->raising_events() || live->busy()) return;
  event_routine bound = nullptr;
  if (control.kind == control_kind::edit_box) bound = control.text_changed;
  if (control.kind == control_kind::button) bound = control.clicked;
  if (!bound) return;
  bound(live->events());
  live->close_if_asked();
}

// Hidden, with its text, its colours and its event; the window it is made in
// takes it as its next child.
Fl_Widget* create_control(const control_description& control) {
  const std::string text = utf8_from_gbk(control.text);
  const int x = control.place.x, y = control.place.y;
  const int width = control.size.width, height = control.size.height;
  Fl_Widget* widget = nullptr;
  switch (control.kind) {
    case control_kind::label:
      widget = new text_box(x, y, width, height, control.layout == text_layout::wrapped_from_top);
      widget->copy_label(text.c_str());
      break;
    case control_kind::edit_box: {
      auto* box = new Fl_Input(x, y, width, height);
      box->box(control.sunken_edge ? FL_DOWN_BOX : FL_FLAT_BOX);
      box->textcolor(colour_value(control.text_colour));
      box->maximum_size(control.length_limit.value_or(INT_MAX));
      box->value(text.c_str());
      box->position(0);
      box->when(FL_WHEN_CHANGED);
      widget = box;
      break;
    }
    case control_kind::button: {
      Fl_Button* button = control.default_button ? new Fl_Return_Button(x, y, width, height)
                                                 : new Fl_Button(x, y, width, height);
      button->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE |
                    (control.layout == text_layout::wrapped_centred ? FL_ALIGN_WRAP : 0));
      button->copy_label(text.c_str());
      widget = button;
      break;
    }
  }
  widget->color(colour_value(control.background));
  widget->labelcolor(colour_value(control.text_colour));
  widget->callback(raise_control_event, const_cast<control_description*>(&control));
  if (!control.enabled) widget->deactivate();
  widget->hide();
  return widget;
}

// What a busy window drops: what the user does to it.
bool is_input(int event) {
  switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOVE:
    case FL_ENTER:
    case FL_LEAVE:
    case FL_MOUSEWHEEL:
    case FL_KEYBOARD:
    case FL_KEYUP:
    case FL_SHORTCUT:
    case FL_PASTE:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE: return true;
  }
  return false;
}

// Whether the drag that has just entered the window offers files
// (text/uri-list) among its types, as its XdndEnter message lists them.
bool drag_offers_files() {
  if (fl_xevent == nullptr || fl_xevent->type != ClientMessage) return false;
  const XClientMessageEvent& enter = fl_xevent->xclient;
  if (enter.message_type != XInternAtom(fl_display, "XdndEnter", False)) return false;
  const Atom uri_list = XInternAtom(fl_display, "text/uri-list", False);
  std::vector<Atom> types(enter.data.l + 2, enter.data.l + 5);
  // More than three types: the list is a property of the source's window.
  if (enter.data.l[1] & 1) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, static_cast<Window>(enter.data.l[0]),
                           XInternAtom(fl_display, "XdndTypeList", False), 0, 1024, False,
                           XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data != nullptr && type == XA_ATOM && format == 32) {
      const auto* listed = reinterpret_cast<const long*>(data);
      types.assign(listed, listed + count);
    }
    if (data != nullptr) XFree(data);
  }
  return std::ranges::find(types, uri_list) != types.end();
}

// Tab, Esc and the others by what they mean to the keyboard rules.
key key_of(int fltk_key) {
  switch (fltk_key) {
    case FL_Tab: return key::tab;
    case FL_Escape: return key::escape;
    case FL_Enter:
    case FL_KP_Enter: return key::enter;
    case FL_F + 1: return key::f1;
  }
  return key::other;
}

// The key press being handled, with its modifiers.
key_press current_key_press() {
  return {.pressed = key_of(Fl::event_key()),
          .ctrl = Fl::event_state(FL_CTRL) != 0,
          .shift = Fl::event_state(FL_SHIFT) != 0,
          .alt = Fl::event_state(FL_ALT) != 0};
}

}  // namespace

live_window::live_window(const window_description& description, point place,
                         const window_setting& setting)
    : Fl_Double_Window(place.x, place.y, description.properties.size.width,
                       description.properties.size.height),
      description_(description),
      place_(place),
      on_ended_(setting.on_ended),
      owner_{this},
      events_{.message_owner = &owner_,
              .run_directory = setting.run_directory,
              .separator_text = [this] { return separator_box_text(this); },
              .busy = busy_operations_of_this(),
              .out_of_memory = setting.on_out_of_memory},
      controls_(description.controls.size()) {
  const window_properties& window = description.properties;
  copy_label(utf8_from_gbk(window.title).c_str());
  color(colour_value(window.background));
  if (const auto pixels = icon_from_ico(stored_icon_file(), window.icon_size)) {
    const Fl_RGB_Image image(pixels->rgba.data(), pixels->width, pixels->height, 4);
    icon(&image);  // copied
  }
  callback(close_requested);

  // From the last listed to the first, as on Windows: the first made is the
  // first child.
  for (std::size_t index = description.controls.size(); index-- > 0;)
    controls_[index] = create_control(description.controls[index]);
  end();
  resizable(window.resizable ? this : nullptr);
  for (std::size_t index = 0; index < controls_.size(); ++index)
    if (description.controls[index].visible) controls_[index]->show();
}

int live_window::handle(int event) {
  switch (event) {
    case FL_FOCUS:
      // Shown or activated: the control that had the focus last, else the
      // first of the tab cycle.
      if (focus_control(focus_on_activation(description_.controls, last_focused_))) return 1;
      break;
    case FL_UNFOCUS:
      // Sent to the window on every move of the focus away from one of its
      // controls; once the window is deactivated the focus is elsewhere.
      if (const auto index = control_index(Fl::focus())) last_focused_ = index;
      break;
    case FL_KEYBOARD:
      // The focus moves by the tab cycle alone, not by FLTK's arrow keys.
      return 0;
    case FL_SHORTCUT:
      // Esc closes only as the keyboard rules say, not with a modifier too.
      if (Fl::event_key() == FL_Escape) return 1;
      break;
    case FL_PASTE:
      if (!drop_pending_) break;
      // The text of a drop of files (take_drag).
      drop_pending_ = false;
      take_dropped_files({Fl::event_text(), static_cast<std::size_t>(Fl::event_length())});
      return 1;
  }
  return Fl_Double_Window::handle(event);
}

live_window::~live_window() { Fl::remove_timeout(raise_drop_event, this); }

std::optional<int> live_window::take_drag(int event) {
  // While a message box is up (modal) the window takes no drop at all, as
  // Windows keeps a box's owner disabled.
  if (Fl::modal() != nullptr && (event == FL_DND_ENTER || event == FL_DND_DRAG ||
                                 event == FL_DND_RELEASE))
    return 0;
  switch (event) {
    case FL_DND_ENTER:
      dragging_files_ = raising_events_ && properties().files_dropped && drag_offers_files();
      if (dragging_files_) return 1;
      break;
    case FL_DND_DRAG:
      if (dragging_files_) return 1;
      break;
    case FL_DND_LEAVE:
      if (!dragging_files_) break;
      dragging_files_ = false;
      return 1;
    case FL_DND_RELEASE:
      if (!dragging_files_) break;
      dragging_files_ = false;
      drop_pending_ = true;
      // FLTK pastes the dropped text into the widget under the pointer: here
      // the window as a whole.
      Fl::belowmouse(this);
      return 1;
  }
  return std::nullopt;
}

void live_window::take_dropped_files(std::string_view uri_list) {
  dropped_.clear();
  for (const std::string& name : files_in_uri_list(uri_list)) dropped_.emplace_back(name);
  // After the drag's source has been told that the drop is taken: it would
  // otherwise wait for the whole conversion and its message box.
  Fl::add_timeout(0.0, raise_drop_event, this);
}

void live_window::raise_drop_event(void* window) {
  auto* live = static_cast<live_window*>(window);
  const std::vector<std::filesystem::path> files = std::move(live->dropped_);
  live->dropped_.clear();
  if (live->busy_ || files.empty()) return;
  live->properties().files_dropped(live->events_, files);
  live->close_if_asked();
}

std::optional<std::size_t> live_window::control_index(const Fl_Widget* widget) const {
  const auto found = std::ranges::find(controls_, widget);
  if (widget == nullptr || found == controls_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - controls_.begin());
}

std::optional<control_kind> live_window::focused_kind() const {
  const auto index = control_index(Fl::focus());
  if (!index) return std::nullopt;
  return description_.controls[*index].kind;
}

Fl_Widget* live_window::control_numbered(std::uint32_t number) const {
  for (std::size_t index = 0; index < controls_.size(); ++index)
    if (description_.controls[index].number == number) return controls_[index];
  return nullptr;
}

bool live_window::focus_control(std::optional<std::size_t> index) {
  if (!index) return false;
  Fl_Widget* control = controls_[*index];
  // FLTK selects an input's whole text when the focus comes by Tab; here the
  // caret and the selection stay as they were.
  auto* input = dynamic_cast<Fl_Input_*>(control);
  const int position = input ? input->position() : 0;
  const int mark = input ? input->mark() : 0;
  if (!control->take_focus()) return false;
  if (input) input->position(position, mark);
  return true;
}

void live_window::move_focus(tab_direction direction) {
  focus_control(next_focus(description_.controls, control_index(Fl::focus()), direction));
}

busy_operations live_window::busy_operations_of_this() {
  return {
      .begin =
          [this] {
            busy_ = true;
            stop_asked_ = close_asked_ = false;
            cursor(FL_CURSOR_WAIT);
          },
      // The filter of handle_window_event drops the input (take_busy_event).
      .take_messages =
          [this] {
            Fl::check();
            return stop_asked_;
          },
      .show_progress =
          [this](int percent) {
            copy_label(title_with_progress(utf8_from_gbk(properties().title), percent).c_str());
          },
      .end =
          [this] {
            Fl::check();
            busy_ = false;
            copy_label(utf8_from_gbk(properties().title).c_str());
            cursor(FL_CURSOR_DEFAULT);
          },
  };
}

// X cannot ask for an outer size: the frame is the window manager's. Once it
// says how wide the frame is, the client area is made what leaves the outer
// size of the description, with the frame's corner at the centred place.
void live_window::fit_outer_size() {
  const auto frame = frame_extents(this);
  if (!frame) return;
  const auto [left, right, top, bottom] = *frame;
  const extent outer = properties().size;
  const int width = outer.width - static_cast<int>(left + right);
  const int height = outer.height - static_cast<int>(top + bottom);
  if (width <= 0 || height <= 0 || (width == w() && height == h())) return;
  resize(place_.x + static_cast<int>(left), place_.y + static_cast<int>(top), width, height);
}

std::optional<int> live_window::take_busy_event(int event) {
  switch (event) {
    case FL_CLOSE:  // the close box and Alt+F4, through the window manager
      stop_asked_ = close_asked_ = true;
      return 1;
    case FL_KEYBOARD:
      if (action_for_key(properties(), current_key_press(), focused_kind()) ==
          key_action::close_window)
        stop_asked_ = true;
      return 1;
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
      // Refused: a drop taken would be pasted into the control under it.
      return 0;
  }
  if (is_input(event)) return 1;
  return std::nullopt;
}

void live_window::close_if_asked() {
  if (!close_asked_) return;
  close_asked_ = false;
  do_callback();
}

// The close box, and Esc through the keyboard rules: the window goes without
// a question.
void live_window::close_requested(Fl_Widget* widget, void*) {
  auto* live = static_cast<live_window*>(widget);
  live->hide();
  if (live->on_ended_) live->on_ended_(live);
  Fl::delete_widget(live);
}

void use_interface_font() {
  static const std::string face = " " + chinese_sans_family();  // the space: FLTK's plain style
  Fl::set_font(FL_HELVETICA, face.c_str());
  FL_NORMAL_SIZE = interface_font_size;
}

std::unique_ptr<live_window> make_window(const window_description& description, extent screen,
                                         const window_setting& setting) {
  use_interface_font();
  return std::make_unique<live_window>(description,
                                       centred_place(screen, description.properties.size), setting);
}

live_window* create_window(const window_description& description, const window_setting& setting) {
  int left = 0, top = 0, width = 0, height = 0;
  Fl::screen_xywh(left, top, width, height, 0);
  return make_window(description, {width, height}, setting).release();
}

void show_window(live_window& live) {
  live.start_raising_events();
  if (const event_routine created = live.properties().created) created(live.events());
  live.show();
  // Activated by the window manager, the window takes the focus when the
  // manager says so; keys can come before that.
  live.take_focus();
}

std::optional<int> handle_window_event(Fl_Window* window, int event) {
  auto* live = dynamic_cast<live_window*>(window);
  if (live == nullptr) return std::nullopt;
  if (live->busy())
    if (const std::optional<int> answer = live->take_busy_event(event)) return answer;
  if (const std::optional<int> answer = live->take_drag(event)) return answer;
  // FLTK's own FL_SHOW comes before the window is mapped; this one after.
  if (event == FL_SHOW) live->fit_outer_size();
  if (event != FL_KEYBOARD) return std::nullopt;
  switch (action_for_key(live->properties(), current_key_press(), live->focused_kind())) {
    case key_action::pass_on: return std::nullopt;
    case key_action::ignore: return 1;
    case key_action::focus_next: live->move_focus(tab_direction::forward); return 1;
    case key_action::focus_previous: live->move_focus(tab_direction::backward); return 1;
    case key_action::close_window: live->do_callback(); return 1;
    case key_action::insert_tab:
      // Undoable, and raising the text-changed event, as typing does.
      if (auto* box = dynamic_cast<Fl_Input*>(Fl::focus()))
        box->replace(box->position(), box->mark(), "\t", 1);
      return 1;
  }
  return std::nullopt;
}

std::string separator_box_text(Fl_Window* main_window) {
  const auto* live = dynamic_cast<const live_window*>(main_window);
  const auto* box = live ? dynamic_cast<const Fl_Input*>(live->control_numbered(separator_box_number))
                         : nullptr;
  return box ? box->value() : std::string();
}

}  // namespace txt2csv
