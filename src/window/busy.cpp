/*
 * Turns bytes read into the percent a busy window shows and paces that window's operations.
 * busy_session calls begin when built and end when destroyed. Between the two, bytes_read takes
 * the window's messages at most once per pump interval and shows a percent only after the progress
 * delay and only when it has changed. Once a stop is asked, every later call returns false.
 */
#include "window/busy.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace txt2csv {

std::optional<int> percent_read(std::uint64_t read, std::uint64_t size) {
  if (size == 0) return std::nullopt;
  // A file that grows while it is read stops at 100.
  if (read >= size) return 100;
  // Short of the whole, never shown as the whole.
  const double share = static_cast<double>(read) / static_cast<double>(size);
  // For example, 370 of 1000 bytes gives 37. For a huge size, the share of size-1 bytes can round
  // to 1.0 as a double; min holds it at 99.
  return std::min(99, static_cast<int>(100.0 * share));
}

std::int64_t steady_milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string title_with_progress(std::string_view title, int percent) {
  return std::to_string(std::clamp(percent, 0, 100)) + "% - " + std::string(title);
}

busy_session::busy_session(const busy_operations& operations, std::uint64_t input_size,
                           clock_reading now)
    : operations_(operations), input_size_(input_size), now_(std::move(now)) {
  // Both start at the same reading, so the first pump waits a full interval and progress waits the
  // delay from construction.
  began_ = last_pumped_ = now_();
  if (operations_.begin) operations_.begin();
}

busy_session::~busy_session() {
  if (operations_.end) operations_.end();
}

bool busy_session::bytes_read(std::uint64_t read) {
  if (stop_asked_) return false;
  const std::int64_t now = now_();
  // A call 10 ms after the last pump returns true and does nothing else.
  if (now - last_pumped_ < busy_pump_interval_ms) return true;
  const std::optional<int> percent = percent_read(read, input_size_);
  if (now - began_ >= progress_delay_ms && percent && percent != shown_percent_ &&
      operations_.show_progress) {
    operations_.show_progress(*percent);
    // Remembered so an unchanged percent is not shown again.
    shown_percent_ = percent;
  }
  return take_messages();
}

bool busy_session::take_messages() {
  last_pumped_ = now_();
  // After a stop, the window's messages are no longer taken.
  if (!stop_asked_ && operations_.take_messages) stop_asked_ = operations_.take_messages();
  return !stop_asked_;
}

}  // namespace txt2csv
