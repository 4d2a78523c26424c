// The deflate libraries Debian has, on a worksheet's XML as txt2csv-cli
// writes it: speed on one core and size, for choosing the workbook's
// compressor. Each compresses the XML a MiB at a time, as the workbook does:
// zlib and ISA-L as one stream; libdeflate, which takes whole buffers only,
// each MiB on its own.
//   deflate_choice SHEET.xml [MIB [RUNS]]
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Input is fed a MiB at a time: as one continuing stream to zlib and ISA-L, and as separate whole
// buffers to libdeflate.
constexpr size_t block = 1 << 20;

// Raw deflate (window bits -15, so no zlib header or trailer) at memory level 8. The compressed
// bytes are counted and then overwritten, because `out` is only scratch. An empty input runs no
// block and gives 0.
size_t with_zlib(const std::string& in, std::vector<unsigned char>& out, int level) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  size_t total = 0;
  for (size_t at = 0; at < in.size(); at += block) {
    const size_t count = std::min(block, in.size() - at);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + at));
    stream.avail_in = static_cast<uInt>(count);
    // Z_FINISH only on the last block keeps all blocks in one deflate stream; an earlier finish
    // would close it.
    const int flush = at + count == in.size() ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled `out` may mean more output is waiting, so the loop drains until deflate
    // leaves room.
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, flush);
      total += out.size() - stream.avail_out;
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return total;
}

// Each block is a separate deflate stream, and the sizes are summed. A call whose output does not
// fit gives 0 and adds nothing; `out` holds twice a block plus 64 KiB.
size_t with_libdeflate(const std::string& in, std::vector<unsigned char>& out, int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  size_t total = 0;
  for (size_t at = 0; at < in.size(); at += block)
    total += libdeflate_deflate_compress(compressor, in.data() + at,
                                         std::min(block, in.size() - at), out.data(), out.size());
  libdeflate_free_compressor(compressor);
  return total;
}

size_t with_isal(const std::string& in, std::vector<unsigned char>& out, int level) {
  // The level buffer size is indexed by level, so `level` must be 0 to 3; level 0 gets no buffer.
  const unsigned sizes[] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                            ISAL_DEF_LVL3_DEFAULT};
  std::vector<unsigned char> level_buffer(sizes[level]);
  isal_zstream stream;
  // Initialising resets the stream, so the level and its buffer are set after it; `level_buffer`
  // must outlive every isal_deflate call.
  isal_deflate_init(&stream);
  stream.level = static_cast<std::uint32_t>(level);
  stream.level_buf = level_buffer.data();
  stream.level_buf_size = sizes[level];
  size_t total = 0;
  for (size_t at = 0; at < in.size(); at += block) {
    const size_t count = std::min(block, in.size() - at);
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data() + at));
    stream.avail_in = static_cast<std::uint32_t>(count);
    // Marks only the last block as the end, as Z_FINISH does for zlib.
    stream.end_of_stream = at + count == in.size();
    // The loop repeats while input is left, and on the last block until the stream reaches
    // ZSTATE_END, the point at which the final output has been given out.
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<std::uint32_t>(out.size());
      isal_deflate(&stream);
      total += out.size() - stream.avail_out;
    } while (stream.avail_in > 0 ||
             (stream.end_of_stream && stream.internal_state.state != ZSTATE_END));
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: deflate_choice SHEET.xml [MIB [RUNS]]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::string xml(std::istreambuf_iterator<char>(file), {});
  // MIB only shortens the XML. For example, "64" gives 64 << 20 = 67,108,864 bytes. A non-number
  // reads as 0 and empties it.
  if (argc > 2) xml.resize(std::min<size_t>(xml.size(), std::strtoull(argv[2], nullptr, 10) << 20));
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  // One scratch output buffer shared by every way and run.
  std::vector<unsigned char> out(2 * block + 65536);

  // The order matters: sizes[1], "zlib 6", is the baseline of the last column.
  const struct {
    const char* name;
    std::function<size_t(const std::string&, std::vector<unsigned char>&)> compress;
  } ways[] = {
      {"zlib 1", [](auto& in, auto& o) { return with_zlib(in, o, 1); }},
      {"zlib 6 (libxlsxwriter's)", [](auto& in, auto& o) { return with_zlib(in, o, 6); }},
      {"libdeflate 1", [](auto& in, auto& o) { return with_libdeflate(in, o, 1); }},
      {"libdeflate 6", [](auto& in, auto& o) { return with_libdeflate(in, o, 6); }},
      {"ISA-L 0", [](auto& in, auto& o) { return with_isal(in, o, 0); }},
      {"ISA-L 1", [](auto& in, auto& o) { return with_isal(in, o, 1); }},
      {"ISA-L 2", [](auto& in, auto& o) { return with_isal(in, o, 2); }},
      {"ISA-L 3", [](auto& in, auto& o) { return with_isal(in, o, 3); }},
  };
  std::vector<std::vector<double>> seconds(std::size(ways));
  std::vector<size_t> sizes(std::size(ways));
  for (int run = 0; run < runs; ++run) {  // rounds, so that noise falls on every way alike
    for (size_t way = 0; way < std::size(ways); ++way) {
      const auto start = std::chrono::steady_clock::now();
      // Each run overwrites the size, so the last run's size is printed.
      sizes[way] = ways[way].compress(xml, out);
      seconds[way].push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::printf("%.0f MiB of worksheet XML, medians of %d runs, one core\n\n",
              static_cast<double>(xml.size()) / (1 << 20), runs);
  std::printf("| deflate | MB/s of XML | size of XML | size / zlib 6 |\n|---|---:|---:|---:|\n");
  for (size_t way = 0; way < std::size(ways); ++way) {
    // After sorting, index size / 2 is the middle of an odd count (1 of 3 runs) and the upper
    // middle of an even count.
    std::sort(seconds[way].begin(), seconds[way].end());
    const double median = seconds[way][seconds[way].size() / 2];
    // Speed is in decimal MB (1e6 bytes) of uncompressed XML per second. The size column is
    // compressed bytes per XML byte, and the last column is that size over zlib 6's.
    std::printf("| %s | %.0f | %.3f | %.2f |\n", ways[way].name,
                static_cast<double>(xml.size()) / median / 1e6,
                static_cast<double>(sizes[way]) / static_cast<double>(xml.size()),
                static_cast<double>(sizes[way]) / static_cast<double>(sizes[1]));
  }
  return 0;
}
