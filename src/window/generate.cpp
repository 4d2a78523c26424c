#include "window/generate.h"

#include <filesystem>
#include <system_error>

namespace txt2csv {

namespace {

constexpr std::string_view missing_input =
    "源文本文件不存在，请确定在本程序同级目录下是否有1.txt文件";
constexpr std::string_view unreadable_input =
    "无法读取1.txt文件，请确认它没有被其他程序占用，并且可以读取";
constexpr std::string_view done = "已生成完成，请在该目录下查看1.csv文件";
constexpr std::string_view output_failed =
    "生成失败，因为1.csv文件已经存在或者已打开，请删除或者重命名该目录下的1.csv后再试";
constexpr std::string_view stopped_table_kept = "已停止，原有的1.csv文件保持不变";
constexpr std::string_view stopped_no_table = "已停止，没有生成1.csv文件";

// 0 when it cannot be told: the progress is not shown then.
std::uint64_t size_of(const path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

conversion_result convert_while_busy(const path& input, const path& output,
                                     const separator_spellings& separator,
                                     const busy_operations& busy) {
  busy_session session(busy, size_of(input));
  // Esc may have come right after the click.
  if (!session.take_messages()) return {conversion_outcome::stopped, {}};
  return convert_file(input, output, separator, std::nullopt,
                      [&session](std::uint64_t read) { return session.bytes_read(read); });
}

}  // namespace

generate_report generate_table(const path& run_directory, const separator_spellings& separator,
                               const busy_operations& busy) {
  const conversion_result result =
      convert_while_busy(run_directory / "1.txt", run_directory / "1.csv", separator, busy);
  switch (result.outcome) {
    case conversion_outcome::done:
      return {done, box_style::icon_information};
    case conversion_outcome::input_missing:
      return {missing_input, box_style::icon_warning};
    case conversion_outcome::input_unreadable:
      return {unreadable_input, box_style::icon_warning};
    case conversion_outcome::stopped:
      if (file_exists(run_directory / "1.csv")) return {stopped_table_kept, box_style::icon_information};
      return {stopped_no_table, box_style::icon_information};
    case conversion_outcome::output_failed:
      break;
  }
  return {output_failed, box_style::icon_warning};
}

}  // namespace txt2csv
