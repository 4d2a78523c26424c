// libxlsxwriter as the oracle of what Excel accepts: the workbook it writes
// for a table, as this program wrote workbooks before it had a writer of its
// own (each field decoded into UTF-8, escaped, and written as an inline
// string in constant-memory mode), and how ours may differ from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "primitives/text.h"

namespace txt2csv::testing_support {

// Writes the workbook of `table` (CSV as the converter writes it) to
// `book`; gives why it failed, if it did.
std::optional<std::string> write_oracle_workbook(
    std::string_view table, const std::filesystem::path& book,
    std::optional<text_encoding> table_encoding = std::nullopt);

// Compares two workbooks part by part; gives each difference that is not
// one of those explained in workbook_oracle.cpp, for a person.
std::vector<std::string> differences_from_oracle(std::string_view ours, std::string_view oracle);

}  // namespace txt2csv::testing_support
