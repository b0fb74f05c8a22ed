// Every body of data/start_params.tsv, decoded, must give exactly the outcome the
// file records: the decoded path and arg, or the reader's message with its position.

#include "service/hub/start_params_decoder.h"
#include "test_data.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

struct VectorRow {
  int line = 0;  // in the file, for failure reports
  std::string body;
  bool ok = false;
  hub::StartParams params;  // when ok
  std::string message;      // when not
};

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The file writes a backslash as \\, a tab as \t and a line feed as \n.
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      out.push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(separator, start);
    fields.push_back(line.substr(start, end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

std::vector<VectorRow> load_rows() {
  std::vector<VectorRow> rows;
  const auto text = hub::testing::read_data_file("start_params.tsv");
  if (!text) return rows;
  std::istringstream lines(*text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (line.empty() || line.front() == '#') continue;
    const auto fields = split(line, '\t');
    if (fields.size() != 3) continue;  // counted by the row-count test
    VectorRow row;
    row.line = number;
    row.body = from_hex(fields[0]);
    row.ok = fields[1] == "ok";
    if (row.ok) {
      const auto parts = split(fields[2], ':');
      row.params = {from_hex(parts.at(0)), from_hex(parts.at(1))};
    } else {
      row.message = unescape(fields[2]);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

const std::vector<VectorRow>& rows() {
  static const std::vector<VectorRow> loaded = load_rows();
  return loaded;
}

TEST(StartParamsVectors, FileHoldsEveryRow) {
  ASSERT_TRUE(hub::testing::read_data_file("start_params.tsv"))
      << "cannot open " << hub::testing::data_path("start_params.tsv");
  EXPECT_EQ(rows().size(), 121u);  // every body of the file, none lost to a parsing slip
}

class StartParamsVector : public ::testing::TestWithParam<VectorRow> {};

TEST_P(StartParamsVector, DecodesAsRecorded) {
  const VectorRow& row = GetParam();
  const auto outcome = hub::decode_start_params(row.body);
  if (row.ok) {
    const auto* params = std::get_if<hub::StartParams>(&outcome);
    ASSERT_NE(params, nullptr) << "line " << row.line << ": " << std::get<std::string>(outcome);
    EXPECT_EQ(params->path, row.params.path) << "line " << row.line;
    EXPECT_EQ(params->arg, row.params.arg) << "line " << row.line;
  } else {
    const auto* message = std::get_if<std::string>(&outcome);
    ASSERT_NE(message, nullptr) << "line " << row.line << " decoded, expected: " << row.message;
    EXPECT_EQ(*message, row.message) << "line " << row.line;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StartParamsVector, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<VectorRow>& param_info) {
                           return "line" + std::to_string(param_info.param.line);
                         });

}  // namespace
