// The rules of a window kept busy by a long routine: when it takes its
// messages, when and what progress it shows, and that it is busy exactly for
// the conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scratch_directory.h"
#include "window/busy.h"
#include "window/generate.h"

namespace txt2csv {
namespace {

using testing_support::put_file;
using testing_support::scratch_directory;

TEST(percent_read, whole_percents_short_of_the_whole_until_it_is_all_read) {
  constexpr std::uint64_t huge = std::uint64_t{1} << 62;
  const struct {
    std::uint64_t read, size;
    std::optional<int> percent;
  } cases[] = {
      {0, 0, std::nullopt},  // a size that could not be told
      {5, 0, std::nullopt},
      {0, 100, 0},
      {1, 3, 33},
      {50, 100, 50},
      {999, 1000, 99},
      {huge - 1, huge, 99},
      {huge / 2, huge, 50},
      {100, 100, 100},
      {150, 100, 100},  // grown while read
  };
  for (const auto& c : cases)
    EXPECT_EQ(percent_read(c.read, c.size), c.percent) << c.read << " of " << c.size;
}

TEST(title_with_progress, puts_the_percent_first) {
  EXPECT_EQ(title_with_progress("Tabrix Vornel专版", 37), "37% - Tabrix Vornel专版");
  EXPECT_EQ(title_with_progress("t", 0), "0% - t");
  EXPECT_EQ(title_with_progress("t", 100), "100% - t");
}

// What a session asked of the window, one word per operation; from the
// `stop_at`th time it takes its messages on (none: never), it finds a
// request to stop among them.
struct recording_window {
  std::vector<std::string> calls;
  int stop_at = 0;
  int messages_taken = 0;
  busy_operations operations{
      .begin = [this] { calls.push_back("begin"); },
      .take_messages =
          [this] {
            calls.push_back("messages");
            return stop_at > 0 && ++messages_taken >= stop_at;
          },
      .show_progress = [this](int percent) { calls.push_back(std::to_string(percent) + "%"); },
      .end = [this] { calls.push_back("end"); },
  };
};

struct report {
  std::int64_t at_ms;
  std::uint64_t bytes_read;
};

std::vector<std::string> session_calls(std::uint64_t input_size, std::vector<report> reports) {
  recording_window window;
  std::int64_t now = 5000;  // any start
  {
    busy_session session(window.operations, input_size, [&now] { return now; });
    for (const report& r : reports) {
      now = 5000 + r.at_ms;
      session.bytes_read(r.bytes_read);
    }
  }
  return window.calls;
}

TEST(busy_session, takes_messages_every_30_ms_and_shows_progress_after_a_second) {
  using calls = std::vector<std::string>;
  const struct {
    const char* name;
    std::uint64_t size;
    std::vector<report> reports;
    calls expected;
  } cases[] = {
      {"no report", 100, {}, {"begin", "end"}},
      {"reports closer than 30 ms go by",
       1000,
       {{10, 1}, {29, 2}, {30, 3}, {45, 4}, {59, 5}, {60, 6}},
       {"begin", "messages", "messages", "end"}},
      {"progress from a second on, each percent once",
       1000,
       {{500, 100}, {999, 200}, {1040, 300}, {1050, 400}, {1080, 305}, {1120, 999}, {1160, 1000}},
       {"begin", "messages", "messages", "30%", "messages", "messages", "99%", "messages", "100%",
        "messages", "end"}},
      {"a second reading starts again from 0",
       100,
       {{1000, 100}, {1100, 0}, {1200, 40}},
       {"begin", "100%", "messages", "0%", "messages", "40%", "messages", "end"}},
      {"an input of unknown size shows no progress",
       0,
       {{1000, 100}, {2000, 200}},
       {"begin", "messages", "messages", "end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(session_calls(c.size, c.reports), c.expected) << c.name;
}

TEST(busy_session, operations_may_be_left_out) {
  const busy_operations none;
  std::int64_t now = 0;
  busy_session session(none, 100, [&now] { return now; });
  now = 2000;
  EXPECT_TRUE(session.bytes_read(50));
  EXPECT_TRUE(session.take_messages());
}

// Once the person has asked to stop, every later report says so at once,
// without taking the messages again.
TEST(busy_session, a_request_to_stop_stops_every_later_report) {
  recording_window window;
  window.stop_at = 2;
  std::int64_t now = 0;
  std::vector<bool> answers;
  {
    busy_session session(window.operations, 0, [&now] { return now; });
    for (const std::int64_t at : {10, 30, 45, 60, 90, 200}) {
      now = at;
      answers.push_back(session.bytes_read(static_cast<std::uint64_t>(at)));
    }
    answers.push_back(session.take_messages());
  }
  EXPECT_EQ(answers, (std::vector<bool>{true, true, true, false, false, false, false}));
  EXPECT_EQ(window.calls, (std::vector<std::string>{"begin", "messages", "messages", "end"}));
}

// The conversion keeps the window busy from before it reads to after it has
// written, whatever the outcome, and takes its messages before it starts.
TEST(generate_table, keeps_the_window_busy_for_the_conversion) {
  const struct {
    const char* name;
    const char* input;  // none: no 1.txt
  } cases[] = {{"converted", "a|b\r\n"}, {"no 1.txt", nullptr}};
  for (const auto& c : cases) {
    scratch_directory dir;
    if (c.input) put_file(dir / "1.txt", c.input);
    recording_window window;
    generate_table(dir.path(), spell_separator("|"), window.operations);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"begin", "messages", "end"})) << c.name;
  }
}

}  // namespace
}  // namespace txt2csv
