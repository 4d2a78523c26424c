#include "convert/convert_file.h"

#include <memory>
#include <optional>

#include "convert/file_pump.h"
#include "convert/line_ends.h"
#include "convert/table_writer.h"
#include "primitives/code_page.h"
#include "primitives/utf16.h"

namespace txt2csv {

separator_spellings spell_separator(std::string_view typed_utf8) {
  return {gbk_from_utf8(typed_utf8), text(typed_utf8)};
}

separator_spellings separator_from_bytes(std::string_view bytes) {
  if (is_well_formed_utf8(bytes)) return spell_separator(bytes);
  return {text(bytes), text(bytes)};
}

namespace {

constexpr size_t read_chunk = 512 << 10;

// Bytes read ahead while the input is told are kept in memory up to this
// much; past it a file is read again from its start, and a pipe's bytes go
// to a temporary file.
constexpr size_t kept_in_memory = 1 << 20;

// What was read of the input before the conversion started, to be converted first.
class read_ahead {
 public:
  explicit read_ahead(input_file& input) : input_(input) {}

  bool keep(std::string_view chunk) {
    if (read_again_) return true;
    if (!spill_ && memory_.size() + chunk.size() <= kept_in_memory) {
      memory_ += chunk;
      return true;
    }
    if (!spill_ && input_.can_rewind()) {
      read_again_ = true;
      std::string().swap(memory_);
      return true;
    }
    if (!spill_) {
      spill_.emplace();
      if (!spill_->write(memory_)) return false;
      std::string().swap(memory_);
    }
    return spill_->write(chunk);
  }

  // Whether everything read so far is still in memory.
  bool all_in_memory() const { return !read_again_ && !spill_; }
  // Whether the input is read again from its start.
  bool reads_again() const { return read_again_; }

  // Hands what was read to `writer`, or sets the input back to its start.
  conversion_result replay(table_writer& writer, char* buffer, table_destination& table) {
    if (read_again_) {
      if (input_.rewind()) return {conversion_outcome::done, {}};
      return {conversion_outcome::input_unreadable, input_.failure()};
    }
    if (!spill_) {
      if (writer.write(memory_)) return {conversion_outcome::done, {}};
      return {conversion_outcome::output_failed, table.failure()};
    }
    if (!spill_->rewind()) return {conversion_outcome::input_unreadable, aside_failure()};
    for (;;) {
      std::optional<size_t> count = spill_->read(buffer, read_chunk);
      if (!count) return {conversion_outcome::input_unreadable, aside_failure()};
      if (*count == 0) return {conversion_outcome::done, {}};
      if (!writer.write({buffer, *count}))
        return {conversion_outcome::output_failed, table.failure()};
    }
  }

  // Why keeping the bytes aside failed, for a person.
  std::string aside_failure() const {
    return "it could not be kept in a temporary file while it was read ahead (" +
           spill_->failure() + ")";
  }

 private:
  input_file& input_;
  std::string memory_;
  bool read_again_ = false;
  std::optional<scratch_file> spill_;
};

// What is told of the input before it is converted: its encoding, and where
// its lines end, from its first bytes on.
class input_prober {
 public:
  explicit input_prober(std::optional<input_encoding> encoding) : encoding_(encoding) {
    if (encoding_) start_lines();
  }

  void feed(std::string_view chunk) {
    if (!encoding_) {
      detector_.feed(chunk);
      if ((encoding_ = detector_.early_decision())) start_lines();
    }
    if (!started_) {
      // Until a UTF-16 mark is ruled out, the first bytes may not be text as they stand.
      held_ += chunk;
      if (!encoding_ && held_.size() < utf16le_byte_order_mark.size()) return;
      started_ = true;
      feed_lines(held_);
      std::string().swap(held_);
      return;
    }
    feed_lines(chunk);
  }

  // Enough is known to start converting: the encoding, and the line end for
  // certain or, when a wrong guess can be mended by starting over, as far as
  // an LF (only a CR LF can overrule it).
  bool enough(bool may_guess) const {
    if (!encoding_) return false;
    const line_end_detector& lines = lines_of(*encoding_);
    return lines.decided() || (may_guess && lines.saw_lf());
  }

  // What the input is, once all of it or enough of it has been fed.
  input_encoding encoding() {
    if (!encoding_) encoding_ = detector_.decision();
    if (!started_) {
      // An input too short to hold a mark: its bytes still count.
      start_lines();
      started_ = true;
      feed_lines(held_);
    }
    return *encoding_;
  }
  line_end breaks() { return lines_of(encoding()).decision(); }

 private:
  void start_lines() {
    if (*encoding_ == input_encoding::utf16le) decoder_.emplace(byte_order::little_endian);
    if (*encoding_ == input_encoding::utf16be) decoder_.emplace(byte_order::big_endian);
  }

  void feed_lines(std::string_view text) {
    if (decoder_) {
      decoded_.clear();
      decoder_->decode(text, decoded_);
      utf8_lines_.feed(decoded_);
    } else if (encoding_) {
      lines_of(*encoding_).feed(text);
    } else {
      gbk_lines_.feed(text);
      utf8_lines_.feed(text);
    }
  }

  line_end_detector& lines_of(input_encoding encoding) {
    return encoding == input_encoding::gbk ? gbk_lines_ : utf8_lines_;
  }
  const line_end_detector& lines_of(input_encoding encoding) const {
    return encoding == input_encoding::gbk ? gbk_lines_ : utf8_lines_;
  }

  std::optional<input_encoding> encoding_;
  encoding_detector detector_;
  bool started_ = false;
  std::string held_;
  line_end_detector gbk_lines_{text_encoding::gbk};
  line_end_detector utf8_lines_{text_encoding::utf8};
  std::optional<utf16_decoder> decoder_;
  std::string decoded_;
};

// The input's bytes read in this pass, told to whoever watches.
class read_counter {
 public:
  explicit read_counter(const progress_report& report) : report_(report) {}
  void add(size_t count) {
    bytes_ += count;
    if (report_) report_(bytes_);
  }
  void start_again() { bytes_ = 0; }

 private:
  const progress_report& report_;
  std::uint64_t bytes_ = 0;
};

struct attempt {
  conversion_result result;
  bool line_end_disproved = false;  // cut at LF, the text turned out to hold a CR LF
};

// One pass of the conversion over the whole input: what `ahead` holds first,
// then the rest of the input.
attempt convert_once(input_file& input, table_destination& table, read_ahead* ahead,
                     char* buffer, std::string_view separator, input_encoding encoding,
                     line_end breaks, read_counter& counter) {
  file_pump files(input, table);
  table_writer writer(
      separator, [&](std::string_view piece) { return files.write(piece); }, encoding, breaks);
  if (ahead) {
    conversion_result replayed = ahead->replay(writer, buffer, table);
    if (replayed.outcome != conversion_outcome::done) return {replayed};
    if (ahead->reads_again()) counter.start_again();
  }
  while (!writer.text_ended()) {
    if (writer.line_end_disproved()) return {{conversion_outcome::done, {}}, true};
    std::optional<std::string_view> chunk = files.next_chunk();
    if (!chunk) return {{conversion_outcome::input_unreadable, input.failure()}};
    if (chunk->empty()) break;
    if (!writer.write(*chunk)) return {{conversion_outcome::output_failed, table.failure()}};
    counter.add(chunk->size());
  }
  if (!writer.finish()) return {{conversion_outcome::output_failed, table.failure()}};
  if (writer.line_end_disproved()) return {{conversion_outcome::done, {}}, true};
  if (!files.finish()) return {{conversion_outcome::output_failed, table.failure()}};
  return {{conversion_outcome::done, {}}};
}

}  // namespace

conversion_result convert_stream(input_file& input, table_destination& table,
                                 const separator_spellings& separator,
                                 std::optional<input_encoding> encoding,
                                 const progress_report& progress) {
  auto buffer = std::make_unique_for_overwrite<char[]>(read_chunk);
  read_counter counter(progress);
  read_ahead ahead(input);
  input_prober prober(encoding);
  // A guess at the line end is taken only while a wrong one costs no more
  // than reading the input a second time.
  const bool may_start_over = input.can_rewind() && table.can_restart();
  while (!prober.enough(may_start_over && ahead.all_in_memory())) {
    std::optional<size_t> count = input.read(buffer.get(), read_chunk);
    if (!count) return {conversion_outcome::input_unreadable, input.failure()};
    if (*count == 0) break;
    prober.feed({buffer.get(), *count});
    if (!ahead.keep({buffer.get(), *count}))
      return {conversion_outcome::input_unreadable, ahead.aside_failure()};
    counter.add(*count);
  }
  const input_encoding told = prober.encoding();
  attempt first = convert_once(input, table, &ahead, buffer.get(), separator.in(told), told,
                               prober.breaks(), counter);
  if (first.line_end_disproved) {
    // Only a guess of LF is ever wrong, and only a CR LF proves it wrong.
    if (!table.restart()) return {conversion_outcome::output_failed, table.failure()};
    if (!input.rewind()) return {conversion_outcome::input_unreadable, input.failure()};
    counter.start_again();
    first = convert_once(input, table, nullptr, buffer.get(), separator.in(told), told,
                         line_end::crlf, counter);
  }
  if (first.result.outcome != conversion_outcome::done) return first.result;
  if (!table.commit()) return {conversion_outcome::output_failed, table.failure()};
  return {conversion_outcome::done, {}};
}

conversion_result convert_file(const path& input, const path& output,
                               const separator_spellings& separator,
                               std::optional<input_encoding> encoding,
                               const progress_report& progress) {
  if (!file_exists(input)) return {conversion_outcome::input_missing, "it does not exist"};
  input_file source(input);
  switch (source.status()) {
    case open_status::opened:
      break;
    case open_status::missing:
      return {conversion_outcome::input_missing, source.failure()};
    case open_status::unreadable:
      return {conversion_outcome::input_unreadable, source.failure()};
  }
  file_destination table(output_file::replacing(output));
  if (!table.is_open()) return {conversion_outcome::output_failed, table.failure()};
  return convert_stream(source, table, separator, encoding, progress);
}

}  // namespace txt2csv
