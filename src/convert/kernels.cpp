/*
 * Holds the kernel that table_writers use, found on first use as the widest this processor
 * supports, and lets a name, such as one from TXT2CSV_KERNEL, replace it. Availability is asked of
 * the compiler's CPU-feature builtins, and the kernels are listed narrowest first, so the last
 * available one is the widest.
 */
#include "convert/kernels.h"

#include <cstdlib>

namespace txt2csv {

namespace {

// Narrowest to widest: widest_kernel takes the last available entry, and error messages list names
// in this order.
constexpr kernel all_kernels[] = {kernel::byte_walk, kernel::scalar,   kernel::sse2,
                                  kernel::avx2,      kernel::avx512bw, kernel::avx512vbmi2};

kernel& chosen_kernel() {
  // Set on the first call of any kernel function that reads it; use_kernel overwrites it
  // afterwards.
  static kernel chosen = widest_kernel();
  return chosen;
}

}  // namespace

std::string_view kernel_name(kernel chosen) {
  switch (chosen) {
    case kernel::byte_walk: return "byte_walk";
    case kernel::scalar: return "scalar";
    case kernel::sse2: return "sse2";
    case kernel::avx2: return "avx2";
    case kernel::avx512bw: return "avx512bw";
    // Falls out of the switch to the return below, so every enumerator yields a name.
    case kernel::avx512vbmi2: break;
  }
  return "avx512vbmi2";
}

bool kernel_available(kernel chosen) {
  __builtin_cpu_init();
  const bool with_shuffles = __builtin_cpu_supports("ssse3");
  // Every kernel past sse2 also needs SSSE3 and BMI1.
  const bool with_bit_scans = with_shuffles && __builtin_cpu_supports("bmi");
  switch (chosen) {
    case kernel::byte_walk:
    case kernel::scalar:
      return true;
    case kernel::sse2:
      return with_shuffles;
    case kernel::avx2:
      return with_bit_scans && __builtin_cpu_supports("avx2");
    case kernel::avx512bw:
      return with_bit_scans && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512bw");
    case kernel::avx512vbmi2:
      break;
  }
  // avx512vbmi2 needs all of avx512bw's features, checked by recursion, plus four more.
  return kernel_available(kernel::avx512bw) && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
         __builtin_cpu_supports("popcnt");
}

std::vector<kernel> available_kernels() {
  std::vector<kernel> available;
  for (kernel each : all_kernels)
    if (kernel_available(each)) available.push_back(each);
  return available;
}

// byte_walk and scalar are always available, so the vector is never empty and back() is valid.
kernel widest_kernel() { return available_kernels().back(); }

void use_kernel(kernel chosen) { chosen_kernel() = chosen; }

std::optional<std::string> use_kernel_named(std::string_view name) {
  const kernel widest = widest_kernel();
  const std::string using_widest = "; using " + std::string(kernel_name(widest));
  std::string known;
  for (kernel each : all_kernels) {
    if (each == kernel::byte_walk) continue;  // a way of testing, not a kernel to choose
    if (kernel_name(each) == name) {
      if (!kernel_available(each)) {
        use_kernel(widest);
        return "TXT2CSV_KERNEL=" + std::string(name) + ": this processor lacks it" + using_widest;
      }
      use_kernel(each);
      return std::nullopt;
    }
    // On no match this lists every choosable name, e.g. "TXT2CSV_KERNEL=neon is no kernel (scalar,
    // sse2, avx2, avx512bw, avx512vbmi2); using avx2".
    known += (known.empty() ? "" : ", ") + std::string(kernel_name(each));
  }
  use_kernel(widest);
  return "TXT2CSV_KERNEL=" + std::string(name) + " is no kernel (" + known + ")" + using_widest;
}

std::optional<std::string> use_kernel_from_environment() {
  const char* const name = std::getenv("TXT2CSV_KERNEL");
  // An unset or empty variable leaves the current choice as it is.
  if (name == nullptr || *name == '\0') return std::nullopt;
  return use_kernel_named(name);
}

kernel kernel_in_use() { return chosen_kernel(); }

}  // namespace txt2csv
