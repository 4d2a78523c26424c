// The streaming converter in memory: bytes of input per second, fed in the
// chunks txt2csv-cli reads, for each input of bench/compare-tools and long
// lines. --kernel=NAME measures another kernel than the widest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/kernels.h"
#include "convert/table_writer.h"
#include "input_generator.h"

namespace {

using txt2csv::bench::input_shape;

// The input is 16 MiB, fed in 256 KiB chunks: 64 chunks exactly.
constexpr size_t input_size = 16 << 20;
constexpr size_t chunk_size = 256 << 10;

// The input is generated once, outside the timed loop. Each iteration times building a fresh
// table_writer, feeding every chunk and finishing it, so setup costs are counted in each pass.
void convert_in_memory(benchmark::State& state, const input_shape& shape) {
  const std::string input = txt2csv::bench::generate_input(input_size, shape);
  const auto encoding = shape.utf8 ? txt2csv::input_encoding::utf8 : txt2csv::input_encoding::gbk;
  // LF is chosen only when the break is exactly "\n"; any other break measures CR LF.
  const auto breaks = shape.line_break == "\n" ? txt2csv::line_end::lf : txt2csv::line_end::crlf;
  size_t table_size = 0;
  for (auto _ : state) {
    table_size = 0;
    txt2csv::table_writer writer(
        shape.separator,
        [&](std::string_view piece) {
          // Keeps each piece from being optimised away, since the bytes are only counted.
          benchmark::DoNotOptimize(piece.data());
          table_size += piece.size();
          return true;
        },
        encoding, breaks);
    for (size_t at = 0; at < input.size(); at += chunk_size)
      writer.write(std::string_view(input).substr(at, chunk_size));
    writer.finish();
  }
  // Throughput is reported in input bytes, not table bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  // The table's size over the input's size, from the last iteration.
  state.counters["table_per_input"] =
      static_cast<double>(table_size) / static_cast<double>(input.size());
}

struct bench_case {
  const char* name;
  input_shape shape;
};

// separator, fields per line, quoted fields per mille, UTF-8, line break
const bench_case cases[] = {
    {"gbk_bar", {"|", 8, 20, false, "\r\n"}},
    {"gbk_bar_quarter_quoted", {"|", 8, 250, false, "\r\n"}},
    {"gbk_double_bar", {"||", 8, 20, false, "\r\n"}},
    {"gbk_fullwidth_comma", {"\xA3\xAC", 8, 20, false, "\r\n"}},
    {"utf8_fullwidth_comma", {"\xEF\xBC\x8C", 8, 20, true, "\r\n"}},
    {"gbk_tab", {"\t", 8, 20, false, "\r\n"}},
    {"gbk_bar_lf", {"|", 8, 20, false, "\n"}},
    {"gbk_bar_long_lines", {"|", 500, 20, false, "\r\n"}},
};

}  // namespace

// Handles the first --kernel=NAME and then removes it from argv, shifting the rest down, so that
// benchmark::Initialize does not report it as unrecognized. Any later --kernel= is left for
// benchmark to reject.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with("--kernel=")) continue;
    bool known = false;
    for (txt2csv::kernel each : txt2csv::available_kernels()) {
      // 9 is the length of "--kernel=". Only a kernel available on this processor can match.
      if (txt2csv::kernel_name(each) == argument.substr(9)) {
        txt2csv::use_kernel(each);
        known = true;
      }
    }
    if (!known) {
      std::fprintf(stderr, "no such kernel on this processor: %s\n", argv[i] + 9);
      return 1;
    }
    std::copy(argv + i + 1, argv + argc, argv + i);
    --argc;
    break;
  }
  // Printed so that each report shows which kernel produced it.
  const std::string_view kernel = txt2csv::kernel_name(txt2csv::kernel_in_use());
  std::fprintf(stderr, "kernel: %.*s\n", static_cast<int>(kernel.size()), kernel.data());
  // Benchmarks are registered before Initialize, which filters and runs them.
  for (const bench_case& c : cases)
    benchmark::RegisterBenchmark((std::string("table_writer/") + c.name).c_str(), convert_in_memory,
                                 c.shape)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
