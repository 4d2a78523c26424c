/*
 * Tests the POSIX side of the file primitives: existence and directory checks, the name-length
 * limit, turning byte names into UTF-8, opening inputs, whole-file reads, and whole-file
 * replacement through output_file. Each test makes its own scratch directory, arranges files in
 * it, runs one primitive and checks both the result and which names the directory holds
 * afterwards. held_file plays another program's hold on a file through flock, and the last two
 * tests fork children: one to get the number of a process that has ended, the other to see how a
 * written table and an ending signal combine.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "primitives/code_page.h"
#include "primitives/files.h"
#include "scratch_directory.h"

namespace txt2csv {
namespace {

using namespace std::string_literals;
using testing_support::file_contents;
using testing_support::put_file;
using testing_support::scratch_directory;

// Another program's hold on a file: an open descriptor with an advisory lock.
class held_file {
 public:
  // O_CLOEXEC keeps the descriptor out of any program started by exec, and LOCK_NB makes flock
  // fail at once instead of waiting when the lock is already taken, so a clash shows as a test
  // failure rather than a hang.
  held_file(const path& name, int lock) : descriptor_(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(descriptor_, 0);
    EXPECT_EQ(::flock(descriptor_, lock | LOCK_NB), 0);
  }
  // Closing the descriptor also drops the flock lock, so the hold lasts exactly as long as the
  // object.
  ~held_file() { ::close(descriptor_); }

 private:
  int descriptor_;
};

// Both a file and a directory count as existing; a name under an empty directory and the empty
// path do not.
TEST(file_exists, sees_files_and_directories) {
  scratch_directory dir;
  put_file(dir / "1.txt", "x");
  std::filesystem::create_directory(dir / "sub");
  EXPECT_TRUE(file_exists(dir / "1.txt"));
  EXPECT_TRUE(file_exists(dir / "sub"));
  EXPECT_FALSE(file_exists(dir / "2.txt"));
  EXPECT_FALSE(file_exists(dir / "sub" / "1.txt"));
  EXPECT_FALSE(file_exists(""));
}

TEST(names_directory, tells_directories_from_files) {
  scratch_directory dir;
  put_file(dir / "1.txt", "x");
  std::filesystem::create_directory(dir / "sub");
  // A symbolic link to a directory counts as a directory, so names_directory follows links.
  std::filesystem::create_directory_symlink(dir / "sub", dir / "link");
  EXPECT_TRUE(names_directory(dir / "sub"));
  EXPECT_TRUE(names_directory(dir / "link"));
  EXPECT_FALSE(names_directory(dir / "1.txt"));
  EXPECT_FALSE(names_directory(dir / "none"));
  EXPECT_FALSE(names_directory(""));
}

// Linux's file systems take names of up to 255 bytes, not characters.
TEST(name_fits, within_the_file_systems_limits) {
  scratch_directory dir;
  std::string chinese;
  // Each character is three bytes, so 86 of them give 258 bytes, over the limit, while the first
  // 255 bytes are 85 whole characters and still valid UTF-8.
  for (int count = 0; count < 86; ++count) chinese += "\xE4\xB8\xAD";  // 中, 258 bytes
  // The whole path here is longer than 255 bytes yet fits, so only the last name is measured
  // against the limit.
  EXPECT_TRUE(name_fits(dir / std::string(255, 'n')));
  EXPECT_FALSE(name_fits(dir / std::string(256, 'n')));
  EXPECT_TRUE(name_fits(dir / chinese.substr(0, 255)));
  EXPECT_FALSE(name_fits(dir / chinese));
}

// A name is any bytes: UTF-8 is shown as it is, others as GBK.
TEST(utf8_from_path, reads_utf8_and_else_gbk) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"1.txt", "1.txt"},
      {"\xE5\xAF\xB9\xE8\xB4\xA6.txt", "\xE5\xAF\xB9\xE8\xB4\xA6.txt"},  // 对账, UTF-8
      {"\xB6\xD4\xD5\xCB.txt", "\xE5\xAF\xB9\xE8\xB4\xA6.txt"},             // 对账, GBK
      {"a\xFF.txt", "a\xEF\xBF\xBD.txt"},  // neither: replaced
  };
  // path built from a std::string keeps the raw bytes, so utf8_from_path is what decides how each
  // name is read.
  for (const auto& c : cases) EXPECT_EQ(utf8_from_path(path(c.name)), c.shown) << c.name;
}

TEST(input_file, tells_missing_from_unreadable) {
  scratch_directory dir;
  // A directory under an input's name must be reported as unreadable, not missing.
  std::filesystem::create_directory(dir / "1.txt");
  put_file(dir / "locked.txt", "x");
  // flock locks are advisory, so reading locked.txt is refused only because input_file itself
  // takes this exclusive lock into account.
  held_file writer(dir / "locked.txt", LOCK_EX);

  EXPECT_EQ(input_file(dir / "none.txt").status(), open_status::missing);
  // A name whose parent directory is missing counts as missing too, as does the empty path.
  EXPECT_EQ(input_file(dir / "none" / "1.txt").status(), open_status::missing);
  EXPECT_EQ(input_file("").status(), open_status::missing);
  input_file directory(dir / "1.txt");
  EXPECT_EQ(directory.status(), open_status::unreadable);
  // An unreadable input carries a non-empty failure text for its message.
  EXPECT_FALSE(directory.failure().empty());
  EXPECT_EQ(input_file(dir / "locked.txt").status(), open_status::unreadable);
  // read_whole_file gives nullopt for a directory just as for a missing file.
  EXPECT_EQ(read_whole_file(dir / "1.txt"), std::nullopt);
}

TEST(read_whole_file, reads_while_another_reader_shares_it) {
  scratch_directory dir;
  // The s suffix keeps the embedded NUL; without it the string would end at the zero byte.
  const std::string contents = "a|b\0c\r\n\xD6\xD0"s;
  put_file(dir / "1.txt", contents);
  put_file(dir / "empty.txt", "");
  // A shared lock held elsewhere must not stop reading, since readers' shared locks do not exclude
  // each other.
  held_file reader(dir / "1.txt", LOCK_SH);
  EXPECT_EQ(read_whole_file(dir / "1.txt"), contents);
  EXPECT_EQ(read_whole_file(dir / "empty.txt"), "");
  EXPECT_EQ(read_whole_file(dir / "none.txt"), std::nullopt);
}

TEST(read_whole_file, reads_files_larger_than_one_read) {
  scratch_directory dir;
  // Over 3 MiB with an odd tail needs several reads, and the NUL in the middle shows that reading
  // does not stop at a zero byte.
  std::string contents(3 * 1024 * 1024 + 17, 'x');
  contents[contents.size() / 2] = '\0';
  put_file(dir / "big.txt", contents);
  EXPECT_EQ(read_whole_file(dir / "big.txt"), contents);
}

TEST(write_whole_file, replaces_the_old_contents_whole) {
  scratch_directory dir;
  put_file(dir / "1.csv", "an older and much longer table\r\n");
  // The pieces are joined in order and empty ones add nothing; the result is shorter than the old
  // contents, so truncation is checked too.
  EXPECT_TRUE(write_whole_file(dir / "1.csv", {"a,b", "", "\r\n"}));
  EXPECT_EQ(file_contents(dir / "1.csv"), "a,b\r\n");
  // Pieces that are all empty leave an empty file rather than the old contents.
  EXPECT_TRUE(write_whole_file(dir / "1.csv", {"", ""}));
  EXPECT_EQ(file_contents(dir / "1.csv"), "");
  EXPECT_TRUE(write_whole_file(dir / "new.csv", {"x"}));
  EXPECT_EQ(file_contents(dir / "new.csv"), "x");
  // Only the two tables remain: no temporary name is left behind.
  EXPECT_EQ(dir.names(), (std::set<std::string>{"1.csv", "new.csv"}));
}

TEST(write_whole_file, gives_new_files_the_usual_permissions) {
  scratch_directory dir;
  // With umask 022 a file created with mode 0666 ends up as 0666 & ~022 = 0644; the previous mask
  // is restored right after the write.
  mode_t mask = ::umask(022);
  EXPECT_TRUE(write_whole_file(dir / "1.csv", {"x"}));
  ::umask(mask);
  struct stat info;
  ASSERT_EQ(::stat((dir / "1.csv").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Every way the replacement can be refused leaves the old file as it was
// and no temporary file behind.
TEST(output_file, refused_replacement_keeps_the_old_file) {
  const std::string old_table = "old,table\r\n";
  const struct {
    std::string name;
    // arrange returns whatever must stay alive to keep the file held, as a shared_ptr<void> that
    // still deletes through the right type; it is empty when nothing needs holding.
    std::function<std::shared_ptr<void>(const scratch_directory&)> arrange;
    std::string target;
  } cases[] = {
      {"held open with a shared lock",
       [](const scratch_directory& dir) {
         // Even a shared lock held by another descriptor refuses the replacement.
         return std::make_shared<held_file>(dir / "1.csv", LOCK_SH);
       },
       "1.csv"},
      {"held open with an exclusive lock",
       [](const scratch_directory& dir) {
         return std::make_shared<held_file>(dir / "1.csv", LOCK_EX);
       },
       "1.csv"},
      {"read-only",
       [](const scratch_directory& dir) {
         std::filesystem::permissions(dir / "1.csv", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read);
         return std::shared_ptr<void>();
       },
       "1.csv"},
      {"a directory of that name",
       [](const scratch_directory& dir) {
         std::filesystem::create_directory(dir / "table");
         return std::shared_ptr<void>();
       },
       "table"},
      {"its directory is missing",
       [](const scratch_directory&) { return std::shared_ptr<void>(); }, "none/1.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    put_file(dir / "1.csv", old_table);
    // hold lives until the end of the iteration, so any lock lasts through the write and the
    // checks.
    auto hold = c.arrange(dir);
    // The names are taken after arranging, so any leftover temporary file would make the final
    // comparison fail.
    const std::set<std::string> before = dir.names();
    EXPECT_FALSE(write_whole_file(dir / c.target, {"new,table\r\n"}));
    EXPECT_EQ(file_contents(dir / "1.csv"), old_table);
    EXPECT_EQ(dir.names(), before);
  }
}

TEST(output_file, without_commit_changes_nothing) {
  scratch_directory dir;
  put_file(dir / "1.csv", "old");
  {
    // replacing opens the output without touching the existing 1.csv.
    output_file output = output_file::replacing(dir / "1.csv");
    ASSERT_TRUE(output.is_open());
    EXPECT_TRUE(output.write("new"));
    // Unnamed until it is complete (the scratch directory's file system has unnamed files).
    EXPECT_EQ(dir.names(), (std::set<std::string>{"1.csv"}));
  }
  // Destroyed without commit, the output leaves the old contents and no other name.
  EXPECT_EQ(file_contents(dir / "1.csv"), "old");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"1.csv"}));
}

TEST(output_file, restart_takes_back_what_was_written) {
  scratch_directory dir;
  put_file(dir / "1.csv", "old");
  output_file output = output_file::replacing(dir / "1.csv");
  // A file output can restart; standard output cannot, as checked at the end.
  ASSERT_TRUE(output.can_restart());
  EXPECT_TRUE(output.write("a first try that turned out wrong"));
  // restart drops the first text, so only "new" reaches the committed table.
  EXPECT_TRUE(output.restart());
  EXPECT_TRUE(output.write("new"));
  EXPECT_TRUE(output.commit());
  EXPECT_EQ(file_contents(dir / "1.csv"), "new");
  EXPECT_FALSE(output_file::standard_output().can_restart());
}

// A process killed outright between naming its finished table and the
// rename leaves the temporary name; a new table for the same target removes
// those of processes that are gone, and nothing else.
TEST(output_file, removes_temporary_names_that_ended_processes_left) {
  // A child that exits at once and is reaped gives a process number whose process has ended.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  // The test process's parent is still running, so its number stands for a living process.
  const std::string of_gone = std::to_string(gone), of_living = std::to_string(::getppid());
  // Only a name of the form dot, target, dot, number of an ended process, dot, serial, ".tmp" is
  // removed; the rows keep a living process, another target, a missing serial, an extra suffix and
  // a name without the leading dot.
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {".1.csv." + of_gone + ".0.tmp", true},
      {".1.csv." + of_gone + ".17.tmp", true},
      {".1.csv." + of_living + ".0.tmp", false},
      {".2.csv." + of_gone + ".0.tmp", false},
      {".1.csv." + of_gone + ".tmp", false},
      {".1.csv." + of_gone + ".0.tmp.keep", false},
      {"1.csv." + of_gone + "-0.tmp", false},
  };
  scratch_directory dir;
  for (const auto& c : cases) put_file(dir / c.name, "x");
  // Writing a new 1.csv is what sweeps its old temporary names.
  ASSERT_TRUE(write_whole_file(dir / "1.csv", {"new"}));
  const std::set<std::string> names = dir.names();
  for (const auto& c : cases) EXPECT_EQ(names.contains(c.name), !c.removed) << c.name;
}

// Once a table has been written, SIGINT, SIGTERM and SIGHUP still end the
// process with their own status (the shell's 130, 143 and 129), and one that
// the program ignores (as under nohup) stays ignored.
TEST(output_file, ending_signals_keep_their_meaning) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (bool ignored : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (ignored ? ", ignored" : ""));
      scratch_directory dir;
      pid_t child = ::fork();
      if (child == 0) {
        // Ignoring before the write, as nohup does, checks that the write leaves the disposition
        // as it found it.
        if (ignored) ::signal(signal, SIG_IGN);
        // The signal comes only after the write returns: by default the child dies by that signal,
        // and when ignored it goes on to exit with 0 if the write succeeded.
        bool written = write_whole_file(dir / "1.csv", {"x"});
        ::raise(signal);
        ::_exit(written ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (ignored) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      }
      // The table is complete in every case, since the signal arrives after the write.
      EXPECT_EQ(file_contents(dir / "1.csv"), "x");
    }
  }
}

}  // namespace
}  // namespace txt2csv
