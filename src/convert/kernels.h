// The ways the converter can run. The program always takes the widest this
// processor has; tests, fuzzers and benchmarks choose among them, since each
// must give exactly what the others give.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace txt2csv {

enum class kernel {
  byte_walk,    // a byte at a time, as for the separators the blocks cannot take
  scalar,       // 64-byte blocks, their bytes classified and written one by one
  sse2,         // 64-byte blocks, with SSE2 and SSSE3 (Core 2 on, Bulldozer and Bobcat on)
  avx2,         // with AVX2 and BMI1
  avx512bw,     // with AVX-512 BW and BMI1
  avx512vbmi2,  // with AVX-512 BW, VBMI and VBMI2, BMI1, BMI2 and POPCNT
};

std::string_view kernel_name(kernel chosen);

bool kernel_available(kernel chosen);
std::vector<kernel> available_kernels();
kernel widest_kernel();

// The kernel of table_writers made from now on: the widest unless told.
// Not for use while another thread makes table_writers.
void use_kernel(kernel chosen);
kernel kernel_in_use();

// The kernel named (scalar, sse2, avx2, avx512bw, avx512vbmi2), for measuring
// and for a processor that misbehaves: used when this processor has it;
// otherwise the widest is, and the line that says so comes back.
std::optional<std::string> use_kernel_named(std::string_view name);

// The same with the name TXT2CSV_KERNEL gives, when it gives one; each
// program does this once, as it starts.
std::optional<std::string> use_kernel_from_environment();

}  // namespace txt2csv
