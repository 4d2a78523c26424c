// A window kept busy by a long routine on its own thread: it shows the busy
// pointer, takes no input but a request to stop, goes on painting and shows
// how much of the input has been read. The toolkit's builder supplies the
// operations (busy_operations, in event_window); busy_session paces them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace txt2csv {

// What a toolkit does for a busy window. Any of them may be left out.
struct busy_operations {
  // The busy pointer; from now on the window takes no input.
  std::function<void()> begin = {};
  // Handles what is waiting: painting is done, input dropped. True once a
  // request to stop has come among the input (Esc, the close box, Alt+F4).
  std::function<bool()> take_messages = {};
  // The share of the input read so far, 0 to 100.
  std::function<void(int percent)> show_progress = {};
  // Drops the input that came meanwhile; pointer, title and progress as
  // before. The window takes input again.
  std::function<void()> end = {};
};

// Times in milliseconds. (<chrono> cannot be compiled to GBK, which the
// files holding the window's texts are.)

// Often enough that the window paints smoothly and the system never takes it
// for hung, seldom enough to cost nothing beside the work.
inline constexpr std::int64_t busy_pump_interval_ms = 30;
// A short routine does not flash a progress.
inline constexpr std::int64_t progress_delay_ms = 1000;

// A steady clock's reading.
std::int64_t steady_milliseconds();

// The share of `size` bytes that `read` bytes are, in whole percent, at most
// 100; none when the size is not known (0).
std::optional<int> percent_read(std::uint64_t read, std::uint64_t size);

// A window's title while it shows progress: "37% - title".
std::string title_with_progress(std::string_view title, int percent);

// Begins the busy state, paces the operations as the routine reports the
// bytes it has read, tells the routine when the person asks it to stop, and
// ends the busy state when it goes.
class busy_session {
 public:
  using clock_reading = std::function<std::int64_t()>;

  busy_session(const busy_operations& operations, std::uint64_t input_size,
               clock_reading now = steady_milliseconds);
  ~busy_session();
  busy_session(const busy_session&) = delete;
  busy_session& operator=(const busy_session&) = delete;

  // Called after every few hundred KiB read; a second reading of the input
  // counts from 0 again. False once the person has asked to stop.
  bool bytes_read(std::uint64_t read);

  // Takes the window's messages now, whenever they were last taken (between
  // two pieces of work); false once the person has asked to stop.
  bool take_messages();

 private:
  const busy_operations& operations_;
  std::uint64_t input_size_;
  clock_reading now_;
  std::int64_t began_;
  std::int64_t last_pumped_;
  std::optional<int> shown_percent_;
  bool stop_asked_ = false;
};

}  // namespace txt2csv
