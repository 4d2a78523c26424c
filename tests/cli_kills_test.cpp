// txt2csv-cli ended by a signal at random moments while it converts a large
// file, many times: afterwards the directory holds the input and either the
// old table exactly as it was or the whole new one (or no table, when there
// was none), and nothing else: a kill -9 between the finished table's
// temporary name and the rename leaves that name, and the next conversion
// removes it. Once with unnamed files, and once on a file
// system without them (O_TMPFILE refused by the fault injector), where the
// named temporary file is removed by the signals a program can catch.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "child_process.h"
#include "scratch_directory.h"
#include "table_reference.h"

namespace txt2csv {
namespace {

using namespace std::chrono_literals;
using testing_support::environment_with;
using testing_support::file_contents;
using testing_support::put_file;
using testing_support::scratch_directory;

const std::string old_table = "old,table\r\nkept\r\n";

// About 256 KiB of lines: GBK characters, fields to quote, empty fields.
std::string sample_block() {
  std::string block;
  for (int line = 0; block.size() < (256 << 10); ++line)
    block += "\xD6\xD0\xCE\xC4|x,y|" + std::to_string(line) + "||\"q\"|" +
             std::string(line % 50, 'w') + "\r\n";
  return block;
}

// How a file system takes the new table.
struct file_path {
  const char* name;
  std::vector<std::string> environment;
};

const file_path unnamed_files{"unnamed files", {}};
// The fault injector loaded, with `fault` armed.
file_path with_fault(const char* name, const std::string& fault) {
  return {name,
          {"LD_PRELOAD=" TXT2CSV_FAILING_IO, "TXT2CSV_FAULT=" + fault,
           // AddressSanitizer's runtime would otherwise insist on coming first.
           std::string("ASAN_OPTIONS=") +
               (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
               ":verify_asan_link_order=0"}};
}

const file_path without_unnamed_files = with_fault("without unnamed files", "tmpfile:EOPNOTSUPP");

// The new table, open in the running converter: the target of its
// descriptor, as /proc shows it, and its size so far.
struct table_in_progress {
  std::string shown_as;
  off_t size = 0;
};

// A txt2csv-cli converting 1.txt into 1.csv (or `output`) in a directory,
// signals at their default actions whatever the test itself was started with.
class running_cli {
 public:
  running_cli(const scratch_directory& dir, const file_path& how,
              const std::string& output = "1.csv")
      : dir_(dir), output_(output) {
    std::vector<std::string> environment = environment_with(how.environment);
    std::vector<std::string> arguments = {TXT2CSV_CLI, "-s", "|", "1.txt", output};
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigfillset(&defaults);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  ~running_cli() {
    if (pid_ > 0 && !status_) wait();
  }

  // The new table while it is open, found among the converter's descriptors:
  // a regular file of this directory that is neither the input nor the old table.
  std::optional<table_in_progress> table() const {
    const std::filesystem::path descriptors = "/proc/" + std::to_string(pid_) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
      std::string shown = std::filesystem::read_symlink(entry.path(), error).string();
      struct stat info {};
      if (error || ::stat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      const std::string directory = dir_.path().string() + "/";
      if (!shown.starts_with(directory) || shown == directory + "1.txt" ||
          shown == directory + output_)
        continue;
      return table_in_progress{shown, info.st_size};
    }
    return std::nullopt;
  }

  bool running() const {
    siginfo_t info{};
    return !status_ &&
           ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }
  void signal(int number) const { ::kill(pid_, number); }

  // The wait status.
  int wait() {
    int status = 0;
    while (!status_ && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    if (!status_) status_ = status;
    return *status_;
  }

 private:
  const scratch_directory& dir_;
  const std::string output_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Checks what a conversion ended by `signal` (or finished first) left behind.
struct kill_checker {
  const scratch_directory& dir;
  const std::string& table;

  // Returns whether the kill came between the finished table's temporary
  // name and the rename, which no system call can close: the old table
  // stays as it was, beside the whole new one under a name that the next
  // conversion removes.
  bool check(int signal, int status, bool had_old_table) const {
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == signal))
        << "wait status " << status;
    const std::set<std::string> names = dir.names();
    const auto temporary = std::find_if(names.begin(), names.end(), [](const std::string& name) {
      return name.starts_with(".1.csv.") && name.ends_with(".tmp");
    });
    if (signal == SIGKILL && !finished && had_old_table && names.size() == 3 &&
        temporary != names.end() && file_contents(dir / *temporary) == table) {
      EXPECT_EQ(file_contents(dir / "1.csv"), old_table);
      return true;
    }
    const bool has_table = names.contains("1.csv");
    EXPECT_TRUE(
        names == std::set<std::string>({"1.txt", "1.csv"}) ||
        (!has_table && !had_old_table && !finished && names == std::set<std::string>{"1.txt"}))
        << "left behind: " << testing::PrintToString(names);
    if (!has_table) return false;
    const std::uintmax_t size = std::filesystem::file_size(dir / "1.csv");
    if (finished || size != old_table.size()) {
      EXPECT_EQ(size, table.size()) << "a part of a table";
      EXPECT_TRUE(size == table.size() && file_contents(dir / "1.csv") == table)
          << "the table is not the whole new one";
    } else {
      EXPECT_EQ(file_contents(dir / "1.csv"), old_table);
    }
    return false;
  }
};

class txt2csv_cli_kills : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    input_dir_ = new scratch_directory;
    const std::string block = sample_block();
    const std::string block_table = reference::table_from_whole_text(block, "|");
    std::string input, table;
    for (int i = 0; i < 160; ++i) {  // 40 MiB
      input += block;
      table += block_table;
    }
    put_file(*input_dir_ / "1.txt", input);
    table_ = new std::string(std::move(table));
  }
  static void TearDownTestSuite() {
    delete input_dir_;
    delete table_;
  }

  void SetUp() override {
    ASSERT_EQ(::link((*input_dir_ / "1.txt").c_str(), (dir_ / "1.txt").c_str()), 0);
  }

  // The input, and the old table if asked for: what an earlier kill left
  // (and was reported) goes.
  void arrange(bool with_old_table) {
    for (const std::string& name : dir_.names())
      if (name != "1.txt") std::filesystem::remove(dir_ / name);
    if (with_old_table) put_file(dir_ / "1.csv", old_table);
  }

  // How long an undisturbed conversion takes here and now: the middle one of
  // new tables and replacements, each checked like a kill that came too late.
  std::chrono::microseconds undisturbed(const file_path& how) {
    std::vector<std::chrono::microseconds> taken;
    for (bool with_old_table : {false, true, false, true}) {
      arrange(with_old_table);
      const auto start = std::chrono::steady_clock::now();
      running_cli cli(dir_, how);
      int status = cli.wait();
      taken.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - start));
      checker().check(SIGKILL, status, with_old_table);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::sort(taken.begin(), taken.end());
    return taken[taken.size() / 2];
  }

  kill_checker checker() const { return {dir_, *table_}; }

  // Kills at random moments up to a little past the end of an undisturbed
  // conversion, and once for each signal and old table or none while the new
  // table is being written; checks each. Tells what the kills met.
  void kill_many_times(const file_path& how, std::initializer_list<int> signals, int random_kills,
                       bool new_table_has_a_name) {
    const std::chrono::microseconds typical = undisturbed(how);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, typical.count() * 11 / 10);
    int kills = 0, while_writing = 0, finished_first = 0, between_name_and_rename = 0;
    for (int signal : signals) {
      for (bool with_old_table : {false, true}) {
        for (int round = 0; round <= random_kills; ++round) {
          SCOPED_TRACE(std::string(strsignal(signal)) + (with_old_table ? ", old table" : "") +
                       ", kill " + std::to_string(round));
          arrange(with_old_table);
          const std::set<std::string> before = dir_.names();
          running_cli cli(dir_, how);
          if (round == 0) {
            // Part way: at the first look past 8 MiB of the new table.
            std::optional<table_in_progress> table;
            while (!(table = cli.table()) || table->size < (8 << 20)) {
              if (!cli.running()) break;
              std::this_thread::sleep_for(200us);
            }
            ASSERT_TRUE(table && table->size >= (8 << 20))
                << "the conversion ended before it was seen part way";
            const bool shown_by_name = dir_.names() != before;
            EXPECT_EQ(shown_by_name, new_table_has_a_name) << table->shown_as;
            EXPECT_EQ(table->shown_as.ends_with(" (deleted)"), !new_table_has_a_name)
                << table->shown_as;
          } else {
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
          }
          if (cli.table()) ++while_writing;
          cli.signal(signal);
          const int status = cli.wait();
          ++kills;
          if (WIFEXITED(status)) ++finished_first;
          if (checker().check(signal, status, with_old_table)) {
            ++between_name_and_rename;
            running_cli again(dir_, how);
            EXPECT_FALSE(checker().check(SIGKILL, again.wait(), true));
            EXPECT_EQ(dir_.names(), (std::set<std::string>{"1.txt", "1.csv"}));
          }
        }
      }
    }
    std::cout << how.name << ": " << kills << " kills, " << while_writing
              << " of them with the new table open, " << finished_first
              << " after the conversion had ended, " << between_name_and_rename
              << " between the new table's temporary name and the rename (undisturbed: "
              << typical.count() / 1000 << " ms); nothing left behind unless reported above\n";
  }

  static scratch_directory* input_dir_;
  static std::string* table_;
  scratch_directory dir_;
};

scratch_directory* txt2csv_cli_kills::input_dir_ = nullptr;
std::string* txt2csv_cli_kills::table_ = nullptr;

// The one moment that leaves a file behind, met on purpose: killed between
// the finished table's temporary name and the rename.
TEST_F(txt2csv_cli_kills, the_next_conversion_removes_a_table_killed_before_its_rename) {
  arrange(true);
  running_cli killed(dir_, with_fault("killed at the rename", "killed_at_rename"));
  ASSERT_TRUE(checker().check(SIGKILL, killed.wait(), true));
  running_cli again(dir_, unnamed_files);
  EXPECT_FALSE(checker().check(SIGKILL, again.wait(), true));
  EXPECT_EQ(dir_.names(), (std::set<std::string>{"1.txt", "1.csv"}));
}

// Under AddressSanitizer each conversion is slower; fewer rounds keep the time.
constexpr int random_kills = TXT2CSV_ADDRESS_SANITIZER ? 6 : 12;

TEST_F(txt2csv_cli_kills, leave_the_old_table_or_the_whole_new_one_and_nothing_else) {
  kill_many_times(unnamed_files, {SIGKILL, SIGTERM, SIGINT, SIGHUP}, random_kills, false);
}

TEST_F(txt2csv_cli_kills, without_unnamed_files_catchable_signals_remove_the_temporary_file) {
  kill_many_times(without_unnamed_files, {SIGTERM, SIGINT, SIGHUP}, random_kills, true);
}

// A workbook is written by several threads into the same kind of new file:
// killed while it is written, the old workbook stays and nothing else.
TEST_F(txt2csv_cli_kills, a_workbook_killed_part_way_leaves_the_old_one_and_nothing_else) {
  const std::string old_workbook = "old workbook";
  for (const file_path* how : {&unnamed_files, &without_unnamed_files}) {
    for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
      if (how == &without_unnamed_files && signal == SIGKILL) continue;
      SCOPED_TRACE(std::string(how->name) + ", " + strsignal(signal));
      arrange(false);
      put_file(dir_ / "1.xlsx", old_workbook);
      running_cli cli(dir_, *how, "1.xlsx");
      std::optional<table_in_progress> workbook;
      while (!(workbook = cli.table()) || workbook->size < (2 << 20)) {
        if (!cli.running()) break;
        std::this_thread::sleep_for(200us);
      }
      ASSERT_TRUE(workbook && workbook->size >= (2 << 20))
          << "the workbook was done before it was seen part way";
      cli.signal(signal);
      const int status = cli.wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
      EXPECT_EQ(file_contents(dir_ / "1.xlsx"), old_workbook);
      EXPECT_EQ(dir_.names(), (std::set<std::string>{"1.txt", "1.xlsx"}));
    }
  }
}

}  // namespace
}  // namespace txt2csv
