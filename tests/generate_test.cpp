/*
 * Tests the conversions the window offers: generate_table for the fixed 1.txt to 1.csv in one
 * directory, table_name_for, and convert_dropped_files for files dropped on the window. Each case
 * arranges a scratch directory, converts with "|" as the separator and checks the report's exact
 * message, its box style, and the files left behind. A busy_operations whose take_messages returns
 * true is how a stop request reaches a conversion. Several files give a single report: a count
 * line, then one line for each file, cut short when the list grows long.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "window/generate.h"
#include "scratch_directory.h"

namespace txt2csv {
namespace {

using testing_support::file_contents;
using testing_support::put_file;
using testing_support::scratch_directory;

// A name written in UTF-8, whatever the platform's paths are made of.
path named(std::u8string_view name) { return path(name); }

// 1.csv starts as "old\r\n" in every case, so a case that fails shows the old table untouched.
TEST(generate_table, reports_each_outcome_in_its_own_words) {
  const struct {
    const char* name;
    std::function<void(const scratch_directory&)> arrange;
    std::string_view message;
    unsigned box_style;
    std::string table;  // 1.csv afterwards
  } cases[] = {
      {"converted", [](const scratch_directory& dir) { put_file(dir / "1.txt", "a|b\r\n"); },
       "已生成完成，请在该目录下查看1.csv文件", box_style::icon_information, "a,b\r\n"},
      {"no 1.txt", [](const scratch_directory&) {},
       "源文本文件不存在，请确定在本程序同级目录下是否有1.txt文件", box_style::icon_warning,
       "old\r\n"},
      {"1.txt is a directory",
       [](const scratch_directory& dir) { std::filesystem::create_directory(dir / "1.txt"); },
       "无法读取1.txt文件，请确认它没有被其他程序占用，并且可以读取", box_style::icon_warning,
       "old\r\n"},
      {"1.csv is a directory",
       [](const scratch_directory& dir) {
         put_file(dir / "1.txt", "a|b\r\n");
         // The old 1.csv is removed first so that a directory can take its name.
         std::filesystem::remove(dir / "1.csv");
         std::filesystem::create_directory(dir / "1.csv");
       },
       "生成失败，因为1.csv文件已经存在或者已打开，请删除或者重命名该目录下的1.csv后再试",
       box_style::icon_warning, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    put_file(dir / "1.csv", "old\r\n");
    c.arrange(dir);
    generate_report report = generate_table(dir.path(), spell_separator("|"));
    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(report.box_style, c.box_style);
    // When 1.csv ends up a directory there are no contents to compare, so that case's table is not
    // used.
    if (std::filesystem::is_regular_file(dir / "1.csv")) {
      EXPECT_EQ(file_contents(dir / "1.csv"), c.table);
    }
  }
}

// A stop asked as the conversion starts: the table stays as it was, or
// there is none.
TEST(generate_table, stopped_says_what_became_of_the_table) {
  // take_messages answers true on its first call, so the stop comes before any table is written.
  const busy_operations asked_to_stop{.take_messages = [] { return true; }};
  const struct {
    const char* name;
    bool old_table;
    std::string_view message;
  } cases[] = {
      {"old table", true, "已停止，原有的1.csv文件保持不变"},
      {"none", false, "已停止，没有生成1.csv文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    put_file(dir / "1.txt", "a|b\r\n");
    if (c.old_table) put_file(dir / "1.csv", "old\r\n");
    const generate_report report = generate_table(dir.path(), spell_separator("|"), asked_to_stop);
    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(report.box_style, box_style::icon_information);
    // After a stop there is a 1.csv only if there was one before, with its old contents.
    EXPECT_EQ(std::filesystem::exists(dir / "1.csv"), c.old_table);
    if (c.old_table) {
      EXPECT_EQ(file_contents(dir / "1.csv"), "old\r\n");
    }
  }
}

// The extension is replaced whatever its case, only the last one counts, a name that starts with a
// dot has no extension, and a directory part is kept.
TEST(table_name_for, puts_csv_in_place_of_the_extension_or_after_the_name) {
  const struct {
    std::u8string_view file, table;
  } cases[] = {
      {u8"对账单.txt", u8"对账单.csv"}, {u8"2026年11月.TXT", u8"2026年11月.csv"},
      {u8"data", u8"data.csv"},           {u8"a.b.dat", u8"a.b.csv"},
      {u8".profile", u8".profile.csv"},   {u8"sub/통계.txt", u8"sub/통계.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(table_name_for(named(c.file)), named(c.table));
}

// One file dropped: the button's message with its names, or a refusal of
// its own; what is refused or fails changes nothing.
TEST(convert_dropped_files, reports_each_file_in_the_buttons_words_with_its_names) {
  // 252 bytes fit as a name, so the dropped file can exist, but adding ".csv" makes 256, one over
  // the limit.
  const std::u8string long_name(252, u8'n');  // with ".csv", more than a name may hold
  // put turns fixed contents into an arrange step that writes the dropped file.
  const auto put = [](const char* contents) {
    return [contents](const path& file) { put_file(file, contents); };
  };
  const struct {
    const char* name;
    std::u8string dropped;  // in the scratch directory; a link as it stands
    std::function<void(const path& dropped)> arrange;
    std::string message;
    unsigned box_style;
    std::set<std::u8string> after;  // the names in the directory afterwards, 1.txt aside
    std::u8string table = {};       // and what it holds, when there is one
    std::string contents = {};
  } cases[] = {
      {"GBK", u8"对账单.txt", put("\xB6\xD4|\xD5\xCB\r\n"),
       "已生成完成，请在该目录下查看对账单.csv文件", box_style::icon_information,
       {u8"对账单.txt", u8"对账单.csv"}, u8"对账单.csv", "\xB6\xD4,\xD5\xCB\r\n"},
      {"UTF-16, a name GBK lacks", u8"통계표.txt",
       [](const path& f) { put_file(f, std::string("\xFF\xFE" "a\0|\0b\0\r\0\n\0", 12)); },
       "已生成完成，请在该目录下查看통계표.csv文件", box_style::icon_information,
       {u8"통계표.txt", u8"통계표.csv"}, u8"통계표.csv", "\xEF\xBB\xBF" "a,b\r\n"},
      {"no extension", u8"data", put("x|y"), "已生成完成，请在该目录下查看data.csv文件",
       box_style::icon_information, {u8"data", u8"data.csv"}, u8"data.csv", "x,y\r\n"},
      {"a mark in the name", u8"{table}.txt", put("x"),
       "已生成完成，请在该目录下查看{table}.csv文件", box_style::icon_information,
       {u8"{table}.txt", u8"{table}.csv"}, u8"{table}.csv", "x\r\n"},
      {"gone meanwhile", u8"gone.txt", nullptr,
       "源文本文件不存在，请确定在该目录下是否有gone.txt文件", box_style::icon_warning, {}},
      {"table held by a directory", u8"held.txt",
       [](const path& f) {
         put_file(f, "x");
         std::filesystem::create_directory(table_name_for(f));
       },
       "生成失败，因为held.csv文件已经存在或者已打开，请删除或者重命名该目录下的held.csv后再试",
       box_style::icon_warning, {u8"held.txt", u8"held.csv"}},
      {"a folder", u8"数据.txt", [](const path& f) { std::filesystem::create_directory(f); },
       "数据.txt是一个文件夹，请拖入文本文件", box_style::icon_warning, {u8"数据.txt"}},
      {"a table", u8"旧表.CSV", put("a|b\r\n"), "旧表.CSV文件本身就是CSV表格，没有转换",
       box_style::icon_warning, {u8"旧表.CSV"}, u8"旧表.CSV", "a|b\r\n"},
      {"a name too long for its table", long_name, put("x"),
       "无法生成" + std::string(long_name.begin(), long_name.end()) + ".csv文件，因为文件名太长",
       box_style::icon_warning, {long_name}},
      {"a link to a web page", u8"https://example.com/a.txt", nullptr,
       "https://example.com/a.txt不是本机上的文件，无法转换", box_style::icon_warning, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_directory dir;
    put_file(dir / "1.txt", "1|2\r\n");
    // A name starting with "https:" is kept as given, so it names no file in the scratch
    // directory.
    const path dropped =
        c.dropped.starts_with(u8"https:") ? named(c.dropped) : dir.path() / named(c.dropped);
    // Cases without an arrange step leave the dropped name absent.
    if (c.arrange) c.arrange(dropped);
    const generate_report report =
        convert_dropped_files(std::vector{dropped}, spell_separator("|"));
    EXPECT_EQ(report.message, c.message);
    EXPECT_EQ(report.box_style, c.box_style);
    // Converting a dropped file never touches 1.txt.
    EXPECT_EQ(file_contents(dir / "1.txt"), "1|2\r\n");
    // 1.txt is always expected, so after lists only the names each case adds to the directory.
    std::set<path> after{path("1.txt")};
    for (const std::u8string& name : c.after) after.insert(named(name));
    std::set<path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      found.insert(entry.path().filename());
    // A refused or failed file adds nothing to the directory.
    EXPECT_EQ(found, after);
    if (!c.table.empty()) {
      EXPECT_EQ(file_contents(dir.path() / named(c.table)), c.contents);
    }
  }
}

// A busy window that finds a request to stop the `stop_at`th time it takes
// its messages.
busy_operations stopping_at(int stop_at, int& taken) {
  // taken counts the calls, and every call from the stop_at-th on asks to stop; with stop_at 2
  // exactly one call passes.
  return {.take_messages = [stop_at, &taken] { return ++taken >= stop_at; }};
}

// Several files: one after another, each going its own way, one box for all.
TEST(convert_dropped_files, reports_each_of_several_files_on_a_line_of_its_own) {
  scratch_directory dir;
  put_file(dir / "a.txt", "a|1");
  put_file(dir / "c.txt", "c|3");
  put_file(dir / "c.dat", "other");
  // c.dat would make c.csv, which c.txt has already made, so it is left unconverted and only 2 of
  // the 4 files count as generated.
  const generate_report report = convert_dropped_files(
      std::vector{dir / "a.txt", dir / "gone.txt", dir / "c.txt", dir / "c.dat"},
      spell_separator("|"));
  EXPECT_EQ(report.message,
            "共4个文件，已生成2个：\r\n"
            "已生成完成，请在该目录下查看a.csv文件\r\n"
            "源文本文件不存在，请确定在该目录下是否有gone.txt文件\r\n"
            "已生成完成，请在该目录下查看c.csv文件\r\n"
            "没有转换c.dat文件，因为前面的文件已经生成了c.csv");
  // With a missing file among them the box is a warning.
  EXPECT_EQ(report.box_style, box_style::icon_warning);
  EXPECT_EQ(file_contents(dir / "a.csv"), "a,1\r\n");
  EXPECT_EQ(file_contents(dir / "c.csv"), "c,3\r\n");
}

// A stop ends the file being converted and leaves those after it alone; the
// message says which were done.
TEST(convert_dropped_files, a_stop_leaves_the_file_under_way_and_those_after_it) {
  scratch_directory dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) put_file(dir / name, "x|y");
  // An existing b.csv makes b's stop line say that the old table stays.
  put_file(dir / "b.csv", "old\r\n");
  int taken = 0;
  const generate_report report =
      convert_dropped_files(std::vector{dir / "a.txt", dir / "b.txt", dir / "c.txt"},
                            spell_separator("|"), stopping_at(2, taken));
  EXPECT_EQ(report.message,
            "共3个文件，已生成1个：\r\n"
            "已生成完成，请在该目录下查看a.csv文件\r\n"
            "已停止，原有的b.csv文件保持不变\r\n"
            "已停止，没有转换c.txt文件");
  // A stopped run is reported as information, not as a warning.
  EXPECT_EQ(report.box_style, box_style::icon_information);
  EXPECT_EQ(file_contents(dir / "a.csv"), "x,y\r\n");
  EXPECT_EQ(file_contents(dir / "b.csv"), "old\r\n");
  // c.txt was never started, so there is no c.csv.
  EXPECT_FALSE(std::filesystem::exists(dir / "c.csv"));
}

// A box taller than the screen would hide its button: past 20 files the
// tables made are only counted, and past 20 others the rest are.
TEST(convert_dropped_files, a_long_list_counts_the_tables_made) {
  // With 23 made and 2 missing, the made files are only counted and the 2 missing are listed; with
  // 3 made and 22 missing, 20 missing lines are listed and a last line counts the other 22 - 20 =
  // 2.
  const struct {
    int made, missing;
    std::vector<std::string> lines;  // after the count; "missing" for each file gone
  } cases[] = {
      {23, 2, {"missing", "missing"}},
      {3, 22, std::vector<std::string>(20, "missing")},
  };
  for (const auto& c : cases) {
    scratch_directory dir;
    std::vector<path> files;
    // The made files come first, so their lines would precede the missing ones.
    for (int made = 0; made < c.made; ++made) {
      files.push_back(dir / ("made" + std::to_string(made) + ".txt"));
      put_file(files.back(), "x");
    }
    for (int gone = 0; gone < c.missing; ++gone)
      files.push_back(dir / ("gone" + std::to_string(gone) + ".txt"));
    std::string expected = "共" + std::to_string(files.size()) + "个文件，已生成" +
                           std::to_string(c.made) + "个：";
    for (std::size_t line = 0; line < c.lines.size(); ++line)
      expected += "\r\n源文本文件不存在，请确定在该目录下是否有gone" + std::to_string(line) +
                  ".txt文件";
    // The extra count line appears only when more than 20 files are missing.
    if (c.missing > 20) expected += "\r\n……另有" + std::to_string(c.missing - 20) + "个文件";
    EXPECT_EQ(convert_dropped_files(files, spell_separator("|")).message, expected) << c.made;
  }
}

}  // namespace
}  // namespace txt2csv
