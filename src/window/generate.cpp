#include "window/generate.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string_view>
#include <system_error>
#include <vector>

#include "primitives/code_page.h"
#include "primitives/text.h"

namespace txt2csv {

namespace {

// What became of a file.
enum class file_outcome {
  done,
  missing,
  missing_beside_program,  // the button's 1.txt
  unreadable,
  output_failed,
  stopped_table_kept,
  stopped_no_table,
  not_started,  // after a stop
  is_folder,
  is_table,
  same_table,  // an earlier file of the drop made that table
  name_too_long,
  not_a_file,
};

struct wording {
  file_outcome outcome;
  std::string_view text;  // {file} and {table} stand for their names
  bool as_asked;          // the information icon; else the warning
};

constexpr wording wordings[] = {
    {file_outcome::done, "已生成完成，请在该目录下查看{table}文件", true},
    {file_outcome::missing, "源文本文件不存在，请确定在该目录下是否有{file}文件", false},
    {file_outcome::missing_beside_program,
     "源文本文件不存在，请确定在本程序同级目录下是否有{file}文件", false},
    {file_outcome::unreadable, "无法读取{file}文件，请确认它没有被其他程序占用，并且可以读取",
     false},
    {file_outcome::output_failed,
     "生成失败，因为{table}文件已经存在或者已打开，请删除或者重命名该目录下的{table}后再试",
     false},
    {file_outcome::stopped_table_kept, "已停止，原有的{table}文件保持不变", true},
    {file_outcome::stopped_no_table, "已停止，没有生成{table}文件", true},
    {file_outcome::not_started, "已停止，没有转换{file}文件", true},
    {file_outcome::is_folder, "{file}是一个文件夹，请拖入文本文件", false},
    {file_outcome::is_table, "{file}文件本身就是CSV表格，没有转换", false},
    {file_outcome::same_table, "没有转换{file}文件，因为前面的文件已经生成了{table}", false},
    {file_outcome::name_too_long, "无法生成{table}文件，因为文件名太长", false},
    {file_outcome::not_a_file, "{file}不是本机上的文件，无法转换", false},
};

const wording& wording_of(file_outcome outcome) {
  return *std::ranges::find(wordings, outcome, &wording::outcome);
}

// A file to convert, its table, and the names the messages give them.
struct job {
  path file;
  path table;
  std::string file_name;  // UTF-8
  std::string table_name;
  file_outcome outcome = file_outcome::not_started;
  std::uint64_t size = 0;  // 0 when it cannot be told
  bool beside_program = false;
};

// The wording with the job's names in place of its marks, in one pass, so
// that a name holding a mark stays as it is.
std::string message_of(const job& converted) {
  std::string_view text = wording_of(converted.outcome).text;
  std::string message;
  while (!text.empty()) {
    if (text.starts_with("{file}")) {
      message += converted.file_name;
      text.remove_prefix(6);
    } else if (text.starts_with("{table}")) {
      message += converted.table_name;
      text.remove_prefix(7);
    } else {
      message += text.front();
      text.remove_prefix(1);
    }
  }
  return message;
}

// Whether the file's extension is .csv, in any case.
bool is_table_name(const path& file) {
  return equal_ignoring_ascii_case(utf8_from_path(file.extension()), ".csv");
}

// 0 when it cannot be told: the progress is not shown then.
std::uint64_t size_of(const path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

file_outcome stopped(const job& converted) {
  return file_exists(converted.table) ? file_outcome::stopped_table_kept
                                      : file_outcome::stopped_no_table;
}

file_outcome outcome_of(const conversion_result& result, const job& converted) {
  switch (result.outcome) {
    case conversion_outcome::done: return file_outcome::done;
    case conversion_outcome::input_missing:
      return converted.beside_program ? file_outcome::missing_beside_program
                                      : file_outcome::missing;
    case conversion_outcome::input_unreadable: return file_outcome::unreadable;
    case conversion_outcome::output_failed: return file_outcome::output_failed;
    case conversion_outcome::stopped: return stopped(converted);
  }
  return file_outcome::output_failed;
}

// Converts the jobs not refused, one after another, the window busy for all
// of them and the progress over their bytes together.
void convert_all(std::span<job> jobs, const separator_spellings& separator,
                 const busy_operations& busy) {
  const auto waiting = [](const job& each) { return each.outcome == file_outcome::not_started; };
  std::uint64_t total = 0;
  for (const job& each : jobs | std::views::filter(waiting)) total += each.size;
  busy_session session(busy, total);
  std::uint64_t before = 0;  // the bytes of the files converted so far
  for (job& each : jobs) {
    if (!waiting(each)) continue;
    // Esc may have come right after the click or the drop, or with the
    // file before.
    if (!session.take_messages()) {
      each.outcome = stopped(each);
      return;
    }
    const conversion_result result =
        convert_file(each.file, each.table, separator, std::nullopt,
                     [&](std::uint64_t read) { return session.bytes_read(before + read); });
    each.outcome = outcome_of(result, each);
    if (result.outcome == conversion_outcome::stopped) return;
    before += each.size;
  }
}

generate_report report_of(const job& converted) {
  return {message_of(converted), wording_of(converted.outcome).as_asked
                                     ? box_style::icon_information
                                     : box_style::icon_warning};
}

// A box of more lines than this would not fit the screen: the tables made
// are then only counted.
constexpr std::size_t most_lines_listed = 20;

generate_report report_of(std::span<const job> jobs) {
  if (jobs.size() == 1) return report_of(jobs.front());
  const auto made = [](const job& each) { return each.outcome == file_outcome::done; };
  const auto as_asked = [](const job& each) { return wording_of(each.outcome).as_asked; };
  std::string message = "共" + std::to_string(jobs.size()) + "个文件，已生成" +
                        std::to_string(std::ranges::count_if(jobs, made)) + "个：";
  std::size_t listed = 0;
  for (const job& each : jobs) {
    if (jobs.size() > most_lines_listed && made(each)) continue;
    if (listed++ < most_lines_listed) message += "\r\n" + message_of(each);
  }
  if (listed > most_lines_listed)
    message += "\r\n……另有" + std::to_string(listed - most_lines_listed) + "个文件";
  return {message, std::ranges::all_of(jobs, as_asked) ? box_style::icon_information
                                                       : box_style::icon_warning};
}

}  // namespace

generate_report generate_table(const path& run_directory, const separator_spellings& separator,
                               const busy_operations& busy) {
  job button{.file = run_directory / "1.txt",
             .table = run_directory / "1.csv",
             .file_name = "1.txt",
             .table_name = "1.csv",
             .beside_program = true};
  button.size = size_of(button.file);
  convert_all(std::span(&button, 1), separator, busy);
  return report_of(button);
}

path table_name_for(const path& file) { return path(file).replace_extension(".csv"); }

generate_report convert_dropped_files(std::span<const path> files,
                                      const separator_spellings& separator,
                                      const busy_operations& busy) {
  std::vector<job> jobs;
  for (const path& file : files) {
    const path table = table_name_for(file);
    job& each = jobs.emplace_back(job{.file = file,
                                      .table = table,
                                      .file_name = utf8_from_path(file.filename()),
                                      .table_name = utf8_from_path(table.filename())});
    const auto same_table = [&each](const job& earlier) {
      return &earlier != &each && earlier.outcome == file_outcome::not_started &&
             same_file_name(earlier.table, each.table);
    };
    if (!file.has_root_directory()) {
      each.outcome = file_outcome::not_a_file;
      each.file_name = utf8_from_path(file);
    } else if (names_directory(file)) {
      each.outcome = file_outcome::is_folder;
    } else if (is_table_name(file)) {
      each.outcome = file_outcome::is_table;
    } else if (!name_fits(each.table)) {
      each.outcome = file_outcome::name_too_long;
    } else if (std::ranges::any_of(jobs, same_table)) {
      each.outcome = file_outcome::same_table;
    } else {
      each.size = size_of(file);
    }
  }
  convert_all(jobs, separator, busy);
  return report_of(jobs);
}

}  // namespace txt2csv
