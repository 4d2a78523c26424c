#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "convert/kernels.h"
#include "table_reference.h"
#include "scratch_directory.h"

namespace txt2csv {
namespace {

using testing_support::file_contents;
using testing_support::put_file;
using testing_support::scratch_directory;

struct outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs txt2csv-cli in `dir` through the shell, with `arguments` as written
// and after `feed`, the start of a pipeline that ends in it.
outcome run_cli(const scratch_directory& dir, const std::string& arguments,
                const std::string& feed = "") {
  const std::string command = "cd '" + dir.path().string() + "' && " + feed + " '" TXT2CSV_CLI
                              "' " + arguments + " >.stdout 2>.stderr";
  int status = std::system(command.c_str());
  outcome result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_contents(dir / ".stdout"),
                 file_contents(dir / ".stderr")};
  std::filesystem::remove(dir / ".stdout");
  std::filesystem::remove(dir / ".stderr");
  return result;
}

const std::string sample = "\xD6\xD0\x81|\xCE\xC4|x,y||end\r\nsecond\r\n";
const std::string sample_table = "\xD6\xD0\x81|\xCE\xC4,\"x,y\",,end\r\nsecond\r\n";

TEST(txt2csv_cli, converts_files_and_streams) {
  const struct {
    std::string arguments;
    std::string input;
    std::string expected_stdout;
    std::string expected_file;  // 1.csv after the run; empty: not written
  } cases[] = {
      {"-s '|' 1.txt 1.csv", sample, "", sample_table},
      {"'-s|' 1.txt 1.csv", sample, "", sample_table},
      {"-s '|' 1.txt", sample, sample_table, ""},
      {"-s '|' - - < 1.txt", sample, sample_table, ""},
      {"-s '|' < 1.txt", sample, sample_table, ""},
      {"-s '|' - 1.csv < 1.txt", sample, "", sample_table},
      {"1.txt 1.csv", "a,b\r\n", "", "a,b\r\n"},
      {"-s ' | ' 1.txt", "a|b\r\n", "a,b\r\n", ""},
      {"-s '' 1.txt", "a|b,c\r\n", "\"a|b,c\"\r\n", ""},
      {"-- 1.txt 1.csv", "a\r\n", "", "a\r\n"},
      {"1.txt 1.csv", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    scratch_directory dir;
    put_file(dir / "1.txt", c.input);
    outcome result = run_cli(dir, c.arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.expected_stdout);
    if (!c.expected_file.empty() || c.input.empty()) {
      EXPECT_EQ(file_contents(dir / "1.csv"), c.expected_file);
    }
  }
}

TEST(txt2csv_cli, replaces_an_existing_table) {
  scratch_directory dir;
  put_file(dir / "1.txt", "a|b\r\n");
  put_file(dir / "1.csv", "an older, longer table\r\nwith two rows\r\n");
  EXPECT_EQ(run_cli(dir, "-s '|' 1.txt 1.csv").status, 0);
  EXPECT_EQ(file_contents(dir / "1.csv"), "a,b\r\n");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"1.txt", "1.csv"}));
}

// Each failure: exit status 1, a message naming the file, the old table intact.
TEST(txt2csv_cli, failures_leave_the_old_table) {
  const struct {
    std::string name;
    std::string arguments;
    std::function<void(const scratch_directory&)> arrange;
    std::string message;
  } cases[] = {
      {"missing input", "missing.txt 1.csv", [](const scratch_directory&) {},
       "txt2csv-cli: cannot find 'missing.txt': no such file\n"},
      {"input is a directory", "dir.txt 1.csv",
       [](const scratch_directory& dir) { std::filesystem::create_directory(dir / "dir.txt"); },
       "txt2csv-cli: cannot read 'dir.txt': it is a directory\n"},
      {"output directory missing", "1.txt none/1.csv", [](const scratch_directory&) {},
       "txt2csv-cli: cannot write 'none/1.csv': No such file or directory; it was not changed\n"},
      {"output is a directory", "1.txt out", [](const scratch_directory& dir) {
         std::filesystem::create_directory(dir / "out");
       },
       "txt2csv-cli: cannot write 'out': Is a directory; it was not changed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    put_file(dir / "1.txt", "a|b\r\n");
    put_file(dir / "1.csv", "old\r\n");
    c.arrange(dir);
    const std::set<std::string> before = dir.names();
    outcome result = run_cli(dir, c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(file_contents(dir / "1.csv"), "old\r\n");
    EXPECT_EQ(dir.names(), before);
  }
}

TEST(txt2csv_cli, keeps_a_table_another_program_holds) {
  scratch_directory dir;
  put_file(dir / "1.txt", "a|b\r\n");
  put_file(dir / "1.csv", "old\r\n");
  int holder = ::open((dir / "1.csv").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  outcome result = run_cli(dir, "-s '|' 1.txt 1.csv");
  ::close(holder);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "txt2csv-cli: cannot write '1.csv': another program holds it open; it was not changed\n");
  EXPECT_EQ(file_contents(dir / "1.csv"), "old\r\n");
  EXPECT_EQ(dir.names(), (std::set<std::string>{"1.txt", "1.csv"}));
}

// UTF-8: 中 is E4 B8 AD, the full-width comma ， EF BC 8C (GBK: A3 AC).
const std::string mark = "\xEF\xBB\xBF";
const std::string utf8_sample = "\xE4\xB8\xAD,a\r\n";
// Long enough that the encoding is known only after the converter has read
// more than it keeps in memory.
const std::string ascii_start = [] {
  std::string start;
  while (start.size() < (3 << 20)) start += "abc,\"def\"\r\n";
  return start;
}();

TEST(txt2csv_cli, tells_utf8_from_gbk) {
  const struct {
    std::string feed;
    std::string arguments;
    std::string input;
    std::string expected_stdout;
  } cases[] = {
      {"", "1.txt", utf8_sample, mark + utf8_sample},
      {"", "< 1.txt", utf8_sample, mark + utf8_sample},
      {"", "--encoding gbk 1.txt", utf8_sample, "\"" + utf8_sample.substr(0, 5) + "\"\r\n"},
      {"", "--encoding=utf-8 1.txt", "\xCE\xC4,a", mark + "\xCE\xC4,a\r\n"},
      {"", "--encoding auto 1.txt", "\xCE\xC4,a", "\xCE\xC4,a\r\n"},
      // A separator typed as UTF-8 text is spelled in the input's encoding.
      {"", "-s '\xEF\xBC\x8C' 1.txt", "a\xA3\xAC" "b\r\n", "a,b\r\n"},
      {"", "-s '\xEF\xBC\x8C' 1.txt", "a\xEF\xBC\x8C" "b\r\n", mark + "a,b\r\n"},
      // Bytes that are no UTF-8 are taken as they are.
      {"", "-s \"$(printf '\\243\\254')\" 1.txt", "a\xA3\xAC" "b\r\n", "a,b\r\n"},
      // Told late: a file is read again, a pipe's start kept aside.
      {"", "1.txt", ascii_start + utf8_sample,
       reference::table_from_whole_text(ascii_start + utf8_sample, ",", input_encoding::utf8)},
      {"", "1.txt", ascii_start + "\xCE\xC4,a",
       reference::table_from_whole_text(ascii_start + "\xCE\xC4,a", ",", input_encoding::gbk)},
      {"cat 1.txt |", "", ascii_start + utf8_sample,
       reference::table_from_whole_text(ascii_start + utf8_sample, ",", input_encoding::utf8)},
      {"cat 1.txt |", "", ascii_start + "\xCE\xC4,a",
       reference::table_from_whole_text(ascii_start + "\xCE\xC4,a", ",", input_encoding::gbk)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed + c.arguments + ", " + std::to_string(c.input.size()) + " bytes");
    scratch_directory dir;
    put_file(dir / "1.txt", c.input);
    outcome result = run_cli(dir, c.arguments, c.feed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == c.expected_stdout) << result.out.substr(0, 80);
  }
}

// Lines end at CR LF, or at LF in a text without CR LF, or at CR in one with
// neither; told over the whole text whether the input and the table can be
// read and written again (files) or not (pipes, standard output).
TEST(txt2csv_cli, tells_where_lines_end) {
  const std::string gbk_lf_then_crlf = [] {
    std::string text = "\xD6\xD0|a\nb\n";
    while (text.size() < (3 << 20)) text += "c|d\n";
    return text + "e\r\n";
  }();
  const std::string gbk_lf = gbk_lf_then_crlf.substr(0, gbk_lf_then_crlf.size() - 3);
  const std::string utf16_tabs("\xFF\xFE" "a\0\t\0b\0\n\0c\0\t\0d\0\n\0", 18);
  const struct {
    std::string feed;
    std::string arguments;
    std::string input;
    std::string expected_stdout;  // empty: the table is in 1.csv
    std::string expected_table;
  } cases[] = {
      {"printf 'name|city\\nLi|Beijing\\nWang|Shanghai\\n' |", "-s '|'", "",
       "name,city\r\nLi,Beijing\r\nWang,Shanghai\r\n", ""},
      {"", "-s '|' 1.txt", "a|b\rc|d\r", "a,b\r\nc,d\r\n", ""},
      {"", "-t 1.txt 1.csv", utf16_tabs, "", mark + "a,b\r\nc,d\r\n"},
      {"cat 1.txt |", "-t", utf16_tabs, mark + "a,b\r\nc,d\r\n", ""},
      {"", "-s '|' 1.txt 1.csv", gbk_lf, "", reference::table_from_whole_text(gbk_lf, "|")},
      {"", "-s '|' 1.txt", gbk_lf, reference::table_from_whole_text(gbk_lf, "|"), ""},
      {"", "-s '|' 1.txt 1.csv", gbk_lf_then_crlf, "",
       reference::table_from_whole_text(gbk_lf_then_crlf, "|")},
      {"", "-s '|' 1.txt", gbk_lf_then_crlf,
       reference::table_from_whole_text(gbk_lf_then_crlf, "|"), ""},
      {"cat 1.txt |", "-s '|'", gbk_lf_then_crlf,
       reference::table_from_whole_text(gbk_lf_then_crlf, "|"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed + c.arguments + ", " + std::to_string(c.input.size()) + " bytes");
    scratch_directory dir;
    if (!c.input.empty()) put_file(dir / "1.txt", c.input);
    outcome result = run_cli(dir, c.arguments, c.feed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == c.expected_stdout) << result.out.substr(0, 80);
    if (!c.expected_table.empty()) {
      EXPECT_TRUE(file_contents(dir / "1.csv") == c.expected_table);
    }
  }
}

// A conversion that takes more than a second shows one line of progress on a
// terminal (here a pseudo-terminal that `script` makes), cleared at the end;
// nothing in a pipe, and nothing with --quiet. The input pauses half-way.
TEST(txt2csv_cli, shows_progress_on_a_terminal_only) {
  std::string input;
  while (input.size() < (4 << 20)) input += "a|b,c\r\n";
  const std::string slow_feed = "(head -c 2000000 1.txt; sleep 1.6; tail -c +2000001 1.txt) | ";
  const std::string on_terminal = "script -qec \"" + slow_feed + "'" TXT2CSV_CLI "' ";
  const struct {
    std::string command;
    bool shows_progress;
  } cases[] = {
      {on_terminal + "-s \\| - 1.csv\" /dev/null >.seen", true},
      {on_terminal + "--quiet -s \\| - 1.csv\" /dev/null >.seen", false},
      {slow_feed + "'" TXT2CSV_CLI "' -s '|' - 1.csv 2>.seen", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    scratch_directory dir;
    put_file(dir / "1.txt", input);
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && " + c.command).c_str()), 0);
    const std::string seen = file_contents(dir / ".seen");
    if (c.shows_progress) {
      EXPECT_NE(seen.find("MiB/s"), std::string::npos) << seen;
      // Cleared: the last thing written is spaces over the line, then a return.
      EXPECT_TRUE(seen.ends_with("  \r")) << seen;
    } else {
      EXPECT_EQ(seen, "");
    }
    EXPECT_TRUE(file_contents(dir / "1.csv") == reference::table_from_whole_text(input, "|"));
  }
}

// The text ends at its first NUL, so an endless input after it is not read to
// its end (timeout ends the test's run if it were).
TEST(txt2csv_cli, stops_reading_where_the_text_ends) {
  const struct {
    std::string feed;
    std::string arguments;
    std::string expected_stdout;
  } cases[] = {
      {"timeout 20", "/dev/zero", ""},
      {"(printf 'a|b\\r\\n'; cat /dev/zero) | timeout 20", "-s '|'", "a,b\r\n"},
      {"(printf '\\344\\270\\255,a\\r\\n'; cat /dev/zero) | timeout 20", "", mark + utf8_sample},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feed + " " + c.arguments);
    scratch_directory dir;
    outcome result = run_cli(dir, c.arguments, c.feed);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.expected_stdout);
  }
}

// TXT2CSV_KERNEL chooses the kernel: one the processor has runs without a
// word; one it lacks, or a name of none, gets a line and the widest. Every
// kernel writes the same table.
TEST(txt2csv_cli, runs_the_kernel_the_environment_names) {
  const std::string widest = "; using " + std::string(kernel_name(widest_kernel())) + "\n";
  const std::string none = " is no kernel (scalar, sse2, avx2, avx512bw, avx512vbmi2)" + widest;
  struct named {
    std::string value;
    std::string err;
  };
  std::vector<named> cases = {
      {"", ""},
      {"avx9", "txt2csv-cli: TXT2CSV_KERNEL=avx9" + none},
      {"AVX2", "txt2csv-cli: TXT2CSV_KERNEL=AVX2" + none},
      {"byte_walk", "txt2csv-cli: TXT2CSV_KERNEL=byte_walk" + none},
  };
  for (kernel each : {kernel::scalar, kernel::sse2, kernel::avx2, kernel::avx512bw,
                      kernel::avx512vbmi2}) {
    const std::string name(kernel_name(each));
    cases.push_back({name, kernel_available(each) ? ""
                                                  : "txt2csv-cli: TXT2CSV_KERNEL=" + name +
                                                        ": this processor lacks it" + widest});
  }
  for (const named& c : cases) {
    SCOPED_TRACE(c.value);
    scratch_directory dir;
    put_file(dir / "1.txt", sample);
    const outcome result = run_cli(dir, "-s '|' 1.txt", "TXT2CSV_KERNEL='" + c.value + "'");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, sample_table);
  }
}

TEST(txt2csv_cli, answers_usage_questions_and_errors) {
  const struct {
    std::string arguments;
    int status;
    std::string out_start;  // what standard output begins with
    std::string err_start;  // what standard error begins with
  } cases[] = {
      {"--help", 0, "usage: txt2csv-cli", ""},
      {"-h", 0, "usage: txt2csv-cli", ""},
      {"--version", 0, "txt2csv-cli 1.0.0\n", ""},
      {"--frobnicate", 2, "", "txt2csv-cli: unknown option '--frobnicate'\nusage:"},
      {"a b c", 2, "", "txt2csv-cli: too many arguments\nusage:"},
      {"-s", 2, "", "txt2csv-cli: -s needs a separator\nusage:"},
      {"--encoding", 2, "", "txt2csv-cli: --encoding needs auto, gbk, utf-8, utf-16le or utf-16be\nusage:"},
      {"--encoding latin-1", 2, "",
       "txt2csv-cli: unknown encoding 'latin-1': auto, gbk, utf-8, utf-16le or utf-16be\nusage:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    scratch_directory dir;
    outcome result = run_cli(dir, c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out.substr(0, c.out_start.size()), c.out_start);
    EXPECT_EQ(result.err.substr(0, c.err_start.size()), c.err_start);
    if (c.out_start.empty()) {
      EXPECT_EQ(result.out, "");
    }
    if (c.err_start.empty()) {
      EXPECT_EQ(result.err, "");
    }
  }
}

}  // namespace
}  // namespace txt2csv
