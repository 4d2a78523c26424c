// The streaming table writer against the whole-text rules, on any input,
// any separator, any line end and any way of cutting the input into chunks,
// with each kernel this processor has; and the streaming line-end decision
// against the whole text's.
//
// Input: a byte giving the separator's length (mod 8), the encoding (bits 3
// and 4: GBK, UTF-8, UTF-16LE, UTF-16BE) and the line end (bits 5 and 6: the
// one the text has, or CR LF, LF, CR), the separator, a byte choosing how the
// text is cut (largest chunk and seed), then the text.
#include <array>
#include <cstdlib>
#include <vector>

#include "convert/kernels.h"
#include "convert/line_ends.h"
#include "convert/table_writer.h"
#include "fuzz_input.h"
#include "table_reference.h"

using txt2csv::fuzzing::fuzz_input;
using txt2csv::fuzzing::print_bytes;

namespace {

// Chunk sizes from a small generator, so that one byte stands for a whole
// pattern of cuts; an empty chunk now and then as well.
class chunk_sizes {
 public:
  explicit chunk_sizes(uint8_t choice) : state_(choice | 0x100u) {
    constexpr std::array<size_t, 8> largest = {1, 2, 3, 5, 16, 255, 4096, 1 << 20};
    largest_ = largest[choice % largest.size()];
  }

  size_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % (largest_ + 1);
  }

 private:
  uint32_t state_;
  size_t largest_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace txt2csv;
  constexpr std::array encodings = {input_encoding::gbk, input_encoding::utf8,
                                    input_encoding::utf16le, input_encoding::utf16be};
  constexpr std::array line_ends = {line_end::crlf, line_end::lf, line_end::cr};
  fuzz_input input(data, size);
  const uint8_t shape = input.byte();
  const std::string_view separator = input.bytes(shape % 8);
  const input_encoding encoding = encodings[(shape >> 3) & 3];
  const unsigned line_choice = (shape >> 5) & 3;
  const uint8_t chunk_choice = input.byte();
  const std::string_view text = input.rest();

  const text_encoding walk = walk_of(encoding);
  const std::string whole_text = reference::text_of(text, encoding);
  const line_end decided = reference::line_end_of(whole_text, walk);
  const line_end breaks = line_choice == 0 ? decided : line_ends[line_choice - 1];
  const std::string expected = reference::table_from_whole_text(text, separator, encoding, breaks);
  const bool crlf_in_text = reference::line_breaks_in(whole_text, walk).crlf;
  const bool in_utf16 =
      encoding == input_encoding::utf16le || encoding == input_encoding::utf16be;

  static const std::vector<kernel> kernels = available_kernels();
  for (kernel each : kernels) {
    use_kernel(each);
    chunk_sizes chunks(chunk_choice);
    std::string streamed;
    table_writer writer(
        separator,
        [&](std::string_view piece) {
          streamed += piece;
          return true;
        },
        encoding, breaks);
    line_end_detector detector(walk);
    bool accepted = true;
    for (std::string_view left = text; !left.empty();) {
      std::string_view chunk = left.substr(0, chunks.next());
      accepted = writer.write(chunk) && accepted;
      detector.feed(chunk);
      left.remove_prefix(chunk.size());
    }
    accepted = writer.finish() && accepted;

    const bool detector_agrees = in_utf16 || detector.decision() == decided;
    const bool disproof_right =
        breaks != line_end::lf || writer.line_end_disproved() == crlf_in_text;
    if (!accepted || streamed != expected || !detector_agrees || !disproof_right) {
      std::fprintf(stderr,
                   "kernel %s, encoding %d, line end %d (the text's %d), detector %d, "
                   "disproved %d\n",
                   std::string(kernel_name(each)).c_str(), static_cast<int>(encoding),
                   static_cast<int>(breaks), static_cast<int>(decided),
                   static_cast<int>(detector.decision()), writer.line_end_disproved() ? 1 : 0);
      print_bytes("separator", separator);
      print_bytes("text", text);
      print_bytes("streamed", streamed);
      print_bytes("expected", expected);
      std::abort();
    }
  }
  return 0;
}
