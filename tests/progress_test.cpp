/*
 * Checks the progress text: progress_line builds share, bytes, speed and time left from a byte
 * count, an optional total and elapsed seconds, and progress_meter decides when to send such a
 * line, led by a carriage return, to its sink and blanks it on finish.
 */
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace txt2csv {
namespace {

constexpr std::uint64_t mib = 1 << 20;

TEST(progress_line, tells_share_bytes_speed_and_time_left) {
  const struct {
    std::uint64_t done;
    std::optional<std::uint64_t> total;
    double seconds;
    std::string line;
  } cases[] = {
      {100 * mib, 400 * mib, 2, " 25%  100.0 MiB  50.0 MiB/s  0:06 left"},
      {0, 400 * mib, 1, "  0%  0 B  0 B/s"},  // no speed yet, so no estimate
      {400 * mib, 400 * mib, 4, "100%  400.0 MiB  100.0 MiB/s  0:00 left"},
      {3 * mib / 2, std::nullopt, 1.5, "1.5 MiB  1.0 MiB/s"},  // a pipe: no size
      {5ull << 30, 10ull << 30, 100, " 50%  5.0 GiB  51.2 MiB/s  1:40 left"},
      {10, 5, 1, "100%  10 B  10 B/s"},  // a file that grew meanwhile
  };
  // In the first case 100 MiB in 2 s is 50 MiB/s and the 300 MiB left take 6 s; with no total only
  // bytes and speed show, and a count past its total shows 100% with no estimate.
  for (const auto& c : cases) EXPECT_EQ(progress_line(c.done, c.total, c.seconds), c.line);
}

TEST(progress_meter, waits_a_second_refreshes_a_few_times_a_second_and_clears) {
  using namespace std::chrono_literals;
  const progress_meter::clock::time_point start{};
  std::vector<std::string> shown;
  progress_meter meter(100 * mib, [&](std::string_view text) { shown.emplace_back(text); }, start);
  meter.update(10 * mib, start + 500ms);
  EXPECT_TRUE(shown.empty());
  meter.update(20 * mib, start + 1s);
  // Only 100 ms after the last refresh, so nothing is shown; at 1300 ms, 30 MiB over 1.3 s is 23.1
  // MiB/s and the 70 MiB left take about 3 s.
  meter.update(21 * mib, start + 1100ms);
  meter.update(30 * mib, start + 1300ms);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "\r 20%  20.0 MiB  20.0 MiB/s  0:04 left");
  EXPECT_EQ(shown[1], "\r 30%  30.0 MiB  23.1 MiB/s  0:03 left");
  meter.finish();
  ASSERT_EQ(shown.size(), 3u);
  // Finish overwrites the last line with one space per character after its carriage return.
  EXPECT_EQ(shown[2], "\r" + std::string(shown[1].size() - 1, ' ') + "\r");
}

TEST(progress_meter, shows_nothing_for_a_short_conversion) {
  std::vector<std::string> shown;
  progress_meter meter(std::nullopt, [&](std::string_view text) { shown.emplace_back(text); });
  meter.update(1);
  meter.finish();
  // No line was shown before finish, so finish has nothing to clear.
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace txt2csv
