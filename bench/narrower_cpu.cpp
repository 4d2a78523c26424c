// Makes a program see a narrower processor than this one, for measuring what
// runs on the processors people have: loaded with LD_PRELOAD, it has the
// kernel trap the CPUID instruction (CPUID faulting, Linux's
// ARCH_SET_CPUID) and answers it with the features of the chosen processor
// taken out, so that libraries choosing their code by CPUID (ISA-L, the
// converter's kernels, GCC's __builtin_cpu_supports) take the narrower code.
//   NARROWER_CPU=avx2   no AVX-512 (Intel's desktops and laptops since 2021)
//   NARROWER_CPU=sse4   no AVX, AVX2, BMI or AVX-512 (older office machines)
// What glibc chose for itself (memcpy) before the program started stays.
// Needs a processor and a hypervisor with CPUID faulting (cpuid_fault in
// /proc/cpuinfo); without it the program is stopped with a message.
#include <asm/prctl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cpuid.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

struct feature_mask {
  std::uint32_t leaf1_ecx = 0;
  std::uint32_t leaf7_ebx = 0;
  std::uint32_t leaf7_ecx = 0;
  std::uint32_t leaf7_edx = 0;
  std::uint32_t leaf7_1_eax = 0;
};

feature_mask hidden;

constexpr std::uint32_t bits(std::initializer_list<int> numbers) {
  std::uint32_t mask = 0;
  for (int number : numbers) mask |= std::uint32_t{1} << number;
  return mask;
}

// AVX-512 and what came with it: F DQ IFMA PF ER CD BW VL; VBMI VBMI2 GFNI
// VAES VPCLMULQDQ VNNI BITALG VPOPCNTDQ; 4VNNIW 4FMAPS VP2INTERSECT FP16; BF16.
constexpr feature_mask avx512 = {0, bits({16, 17, 21, 26, 27, 28, 30, 31}),
                                 bits({1, 6, 8, 9, 10, 11, 12, 14}), bits({2, 3, 8, 23}),
                                 bits({5})};
// AVX, FMA, F16C and the OS's saving of their registers; BMI1, AVX2, BMI2.
constexpr feature_mask avx = {bits({12, 27, 28, 29}), bits({3, 5, 8}), 0, 0, 0};

long set_cpuid_faulting(bool on) { return syscall(SYS_arch_prctl, ARCH_SET_CPUID, on ? 0 : 1); }

void answer_cpuid(int, siginfo_t*, void* context) {
  auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  const auto* instruction = reinterpret_cast<const unsigned char*>(registers[REG_RIP]);
  if (instruction[0] != 0x0F || instruction[1] != 0xA2) {
    // A fault of the program's own: as it would have gone without us.
    signal(SIGSEGV, SIG_DFL);
    return;
  }
  const auto leaf = static_cast<std::uint32_t>(registers[REG_RAX]);
  const auto subleaf = static_cast<std::uint32_t>(registers[REG_RCX]);
  unsigned a, b, c, d;
  set_cpuid_faulting(false);
  __cpuid_count(leaf, subleaf, a, b, c, d);
  set_cpuid_faulting(true);
  if (leaf == 1) c &= ~hidden.leaf1_ecx;
  if (leaf == 7 && subleaf == 0) {
    b &= ~hidden.leaf7_ebx;
    c &= ~hidden.leaf7_ecx;
    d &= ~hidden.leaf7_edx;
  }
  if (leaf == 7 && subleaf == 1) a &= ~hidden.leaf7_1_eax;
  registers[REG_RAX] = a;
  registers[REG_RBX] = b;
  registers[REG_RCX] = c;
  registers[REG_RDX] = d;
  registers[REG_RIP] += 2;
}

__attribute__((constructor)) void narrow_the_processor() {
  const char* chosen = std::getenv("NARROWER_CPU");
  if (!chosen || !*chosen) return;
  if (std::strcmp(chosen, "avx2") == 0) {
    hidden = avx512;
  } else if (std::strcmp(chosen, "sse4") == 0) {
    hidden = avx512;
    hidden.leaf1_ecx |= avx.leaf1_ecx;
    hidden.leaf7_ebx |= avx.leaf7_ebx;
  } else {
    std::fprintf(stderr, "narrower_cpu: NARROWER_CPU is avx2 or sse4, not '%s'\n", chosen);
    std::_Exit(2);
  }
  struct sigaction action {};
  action.sa_sigaction = answer_cpuid;
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGSEGV, &action, nullptr);
  if (set_cpuid_faulting(true) != 0) {
    std::fprintf(stderr, "narrower_cpu: this processor cannot trap CPUID (no cpuid_fault)\n");
    std::_Exit(2);
  }
}

}  // namespace
