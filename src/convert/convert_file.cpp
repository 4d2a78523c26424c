#include "convert/convert_file.h"

#include <atomic>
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

// How the input is read: its encoding and where its lines end.
struct reading {
  input_encoding encoding;
  line_end breaks;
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

  // The whole input has been fed.
  void end() {
    if (!encoding_) encoding_ = detector_.decision();
    if (!started_) {
      // An input too short to hold a mark: its bytes still count.
      start_lines();
      started_ = true;
      feed_lines(held_);
    }
  }

  // The encoding once it is known for certain or, when a wrong guess can be
  // mended by starting over, what the bytes so far make it.
  std::optional<input_encoding> encoding(bool may_guess) const {
    if (encoding_ || !may_guess) return encoding_;
    return detector_.guess();
  }

  // Enough is known to start converting: the encoding, and the line end for
  // certain or, when a guess may be taken, as far as an LF (only a CR LF can
  // overrule it).
  bool enough(bool may_guess) const {
    const std::optional<input_encoding> encoding = this->encoding(may_guess);
    if (!encoding) return false;
    const line_end_detector& lines = lines_of(*encoding);
    return lines.decided() || (may_guess && lines.saw_lf());
  }

  // How to read the input, once enough(may_guess) or the input has ended.
  reading read_as(bool may_guess) const {
    const input_encoding encoding = *this->encoding(may_guess);
    return {encoding, lines_of(encoding).decision()};
  }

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
  // False when whoever watches wants the conversion stopped.
  bool add(size_t count) {
    bytes_ += count;
    return !report_ || report_(bytes_);
  }
  void start_again() { bytes_ = 0; }

 private:
  const progress_report& report_;
  std::uint64_t bytes_ = 0;
};

const conversion_result stopped{conversion_outcome::stopped, "it was stopped"};

struct attempt {
  conversion_result result;
  // A guess turned out wrong: how to read the input when starting over.
  std::optional<reading> start_over = std::nullopt;
};

// One pass of the conversion over the whole input: what `ahead` holds first,
// then the rest of the input. `telling`, when given, is not yet sure of the
// encoding that `read_as` guesses, and is fed the rest of the input until it is.
attempt convert_once(input_file& input, table_destination& table, read_ahead* ahead,
                     char* buffer, std::string_view separator, reading read_as,
                     input_prober* telling, read_counter& counter) {
  // What `telling` makes of the input, told by the thread that feeds it
  // (declared before `files`, whose end stops that thread). Each chunk's
  // verdicts are stored before the chunk is handed on, which the pump's lock
  // orders. How many chunks it was fed is read once watching has stopped.
  std::atomic<bool> guess_wrong = false;
  std::atomic<bool> told_enough = false;
  size_t chunks_fed = 0;
  file_pump files(input, table);
  bool watching = telling != nullptr;
  if (watching) {
    // Fed each chunk as it is read, so that checking the encoding, a pass
    // over every byte, overlaps with converting.
    files.watch_input([&](std::string_view chunk) {
      if (chunk.empty()) {
        telling->end();
      } else {
        telling->feed(chunk);
        ++chunks_fed;
      }
      guess_wrong.store(telling->encoding(false).value_or(read_as.encoding) != read_as.encoding,
                        std::memory_order_relaxed);
      told_enough.store(telling->enough(false), std::memory_order_relaxed);
    });
  }
  table_writer writer(
      separator, [&](std::string_view piece) { return files.write(piece); }, read_as.encoding,
      read_as.breaks);
  if (ahead) {
    conversion_result replayed = ahead->replay(writer, buffer, table);
    if (replayed.outcome != conversion_outcome::done) return {replayed};
    if (ahead->reads_again()) counter.start_again();
  }
  const auto disproved = [&] {
    return writer.line_end_disproved() || guess_wrong.load(std::memory_order_relaxed);
  };
  bool input_ended = false;
  size_t chunks_taken = 0;
  while (!writer.text_ended() && !disproved()) {
    std::optional<std::string_view> chunk = files.next_chunk();
    if (!chunk) return {{conversion_outcome::input_unreadable, input.failure()}};
    if ((input_ended = chunk->empty())) break;
    ++chunks_taken;
    if (!writer.write(*chunk)) return {{conversion_outcome::output_failed, table.failure()}};
    if (!counter.add(chunk->size())) return {stopped};
  }
  if (!disproved()) {
    if (!writer.finish()) return {{conversion_outcome::output_failed, table.failure()}};
    if (watching) {
      // The prober has seen the text's end: the input's, or its NUL.
      files.stop_watching();
      watching = false;
      telling->end();
      guess_wrong = telling->encoding(false).value_or(read_as.encoding) != read_as.encoding;
    }
  }
  if (!disproved()) {
    if (!files.finish()) return {{conversion_outcome::output_failed, table.failure()}};
    return {{conversion_outcome::done, {}}};
  }
  // With the encoding known, only a guess of LF is ever wrong, and only a CR
  // LF proves it wrong.
  if (!telling) return {{conversion_outcome::done, {}}, reading{read_as.encoding, line_end::crlf}};
  // Both told for certain before starting over, so that the input is read no
  // more than twice: the chunks go on being fed, by the watcher while it
  // watches, here after that (but those it already saw).
  const auto enough = [&] {
    return watching ? told_enough.load(std::memory_order_relaxed) : telling->enough(false);
  };
  while (!input_ended && !enough()) {
    std::optional<std::string_view> chunk = files.next_chunk();
    if (!chunk) return {{conversion_outcome::input_unreadable, input.failure()}};
    input_ended = chunk->empty();
    if (!watching && input_ended) telling->end();
    if (!watching && !input_ended && chunks_taken >= chunks_fed) telling->feed(*chunk);
    if (!input_ended) ++chunks_taken;
    if (!counter.add(chunk->size())) return {stopped};
  }
  if (watching) files.stop_watching();
  return {{conversion_outcome::done, {}}, telling->read_as(false)};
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
  // A guess at the encoding or the line end is taken only while a wrong one
  // costs no more than reading the input a second time.
  const bool may_start_over = input.can_rewind() && table.can_restart();
  const auto may_guess = [&] { return may_start_over && ahead.all_in_memory(); };
  while (!prober.enough(may_guess())) {
    std::optional<size_t> count = input.read(buffer.get(), read_chunk);
    if (!count) return {conversion_outcome::input_unreadable, input.failure()};
    if (*count == 0) {
      prober.end();
      break;
    }
    prober.feed({buffer.get(), *count});
    if (!ahead.keep({buffer.get(), *count}))
      return {conversion_outcome::input_unreadable, ahead.aside_failure()};
    if (!counter.add(*count)) return stopped;
  }
  const reading first_reading = prober.read_as(may_guess());
  input_prober* telling = prober.encoding(false) ? nullptr : &prober;
  attempt first = convert_once(input, table, &ahead, buffer.get(),
                               separator.in(first_reading.encoding), first_reading, telling,
                               counter);
  if (first.start_over) {
    if (!table.restart()) return {conversion_outcome::output_failed, table.failure()};
    if (!input.rewind()) return {conversion_outcome::input_unreadable, input.failure()};
    counter.start_again();
    const reading again = *first.start_over;
    first = convert_once(input, table, nullptr, buffer.get(), separator.in(again.encoding), again,
                         nullptr, counter);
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
