/*
 * Builds a one-line progress text and shows it on a terminal at a limited rate. progress_line
 * joins a percentage padded to three digits (only with a nonzero total), the bytes done, the
 * speed, and the time left. progress_meter::update calls it no sooner than first_after after start
 * and then at most once every refresh_every. Each line starts with a carriage return and is padded
 * with spaces over any longer line shown before. finish blanks the widest line shown.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

namespace txt2csv {

namespace {

// Divides by 1024 until below 1024 or at TiB: 1536 gives "1.5 KiB", while 900 gives "900 B" with
// no decimals.
std::string amount(double bytes) {
  constexpr const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < std::size(units)) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

std::string duration(double seconds) {
  // Rounds to the nearest second: 3725.4 gives "1:02:05", and 65 gives "1:05".
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string progress_line(std::uint64_t done, std::optional<std::uint64_t> total, double seconds) {
  const double speed = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string line;
  if (total && *total > 0) {
    const auto share = std::min<std::uint64_t>(100, done * 100 / *total);
    line += (share < 10 ? "  " : share < 100 ? " " : "") + std::to_string(share) + "%  ";
  }
  line += amount(static_cast<double>(done)) + "  " + amount(speed) + "/s";
  // done <= *total keeps the subtraction from wrapping when more bytes arrive than expected.
  if (total && speed > 0 && done <= *total)
    line += "  " + duration(static_cast<double>(*total - done) / speed) + " left";
  return line;
}

progress_meter::progress_meter(std::optional<std::uint64_t> total,
                               std::function<void(std::string_view)> show, clock::time_point start)
    : total_(total), show_(std::move(show)), start_(start), next_show_(start + first_after) {}

void progress_meter::update(std::uint64_t done, clock::time_point now) {
  if (now < next_show_) return;
  next_show_ = now + refresh_every;
  const std::string line =
      progress_line(done, total_, std::chrono::duration<double>(now - start_).count());
  // Spaces cover what a longer line before left behind.
  show_("\r" + line + std::string(shown_width_ > line.size() ? shown_width_ - line.size() : 0, ' '));
  // The width only grows, so finish covers the longest line ever shown.
  shown_width_ = std::max(shown_width_, line.size());
}

void progress_meter::finish() {
  if (shown_width_ == 0) return;
  show_("\r" + std::string(shown_width_, ' ') + "\r");
  shown_width_ = 0;
}

}  // namespace txt2csv
