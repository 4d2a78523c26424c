// One line of progress on a terminal while a long conversion runs, as pv
// and rsync show it: the share done when the size is known, the bytes done,
// the speed and the time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace txt2csv {

// The line for `done` bytes of `total` after `seconds`.
std::string progress_line(std::uint64_t done, std::optional<std::uint64_t> total, double seconds);

// Shows the line once the work has taken about a second, so that short
// conversions print nothing, and then a few times a second; `show` gets the
// whole text to write, carriage returns included.
class progress_meter {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr auto first_after = std::chrono::seconds(1);
  static constexpr auto refresh_every = std::chrono::milliseconds(250);

  progress_meter(std::optional<std::uint64_t> total, std::function<void(std::string_view)> show,
                 clock::time_point start = clock::now());

  void update(std::uint64_t done, clock::time_point now = clock::now());
  // Clears the line, if one was shown.
  void finish();

 private:
  const std::optional<std::uint64_t> total_;
  const std::function<void(std::string_view)> show_;
  const clock::time_point start_;
  clock::time_point next_show_;
  size_t shown_width_ = 0;
};

}  // namespace txt2csv
