/*
 * Tests the encoding detection and the UTF-8 text helpers. An encoding_detector is fed chunks and
 * then asked for guess(), early_decision() or decision(). detect_encoding gives the same decision
 * for a whole input at once. The tests compare both against fixed cases and against
 * reference_decision, which applies byte-order marks, bytes_to_text, is_lead_byte and
 * is_well_formed_utf8 to the whole input. split_text and trim_both_ends are checked with
 * text_encoding::utf8.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "primitives/encoding.h"

namespace txt2csv {
namespace {

using namespace std::string_literals;
constexpr auto utf8 = text_encoding::utf8;
constexpr auto gbk_input = input_encoding::gbk;
constexpr auto utf8_input = input_encoding::utf8;

// Each row is run whole through detect_encoding and chunked by the first test, so the expected
// encoding and known_early must hold for every way of cutting the input.
const struct detection_case {
  const char* name;
  std::string input;
  input_encoding encoding;
  bool known_early;  // decided before the end of the input
} detection_cases[] = {
    {"empty", "", gbk_input, false},
    {"ASCII only", "a|b\r\nc", gbk_input, false},
    {"UTF-8 Chinese", "\xE4\xB8\xAD,\xE6\x96\x87\r\n", utf8_input, false},
    {"UTF-8 four-byte character", "x\xF0\x9F\x98\x80y", utf8_input, false},
    {"byte-order mark alone", "\xEF\xBB\xBF", utf8_input, true},
    {"byte-order mark before GBK", "\xEF\xBB\xBF\xD6\xD0\xCE\xC4", utf8_input, true},
    {"GBK Chinese", "\xD6\xD0\xCE\xC4|\xB1\xED", gbk_input, true},
    {"short GBK", "\xCE\xC4", gbk_input, true},
    {"short GBK starting with a continuation byte", "\xB5\xC4", gbk_input, true},
    {"ASCII first, GBK much later", std::string(5000, 'a') + "\r\n\xC4\xE3\xBA\xC3", gbk_input, true},
    {"overlong two-byte form", "\xC0\x80", gbk_input, true},
    {"overlong three-byte form", "\xE0\x80\x80", gbk_input, true},
    {"surrogate", "\xED\xA0\x80", gbk_input, true},
    {"above U+10FFFF", "\xF4\x90\x80\x80", gbk_input, true},
    {"byte never in UTF-8", "a\xFF", gbk_input, true},
    {"cut at the end", "\xE4\xB8\xAD\xE4\xB8", gbk_input, false},
    {"NUL ends the text", "\xE4\xB8\xAD\0\xFF"s, utf8_input, true},
    {"NUL first", "\0\xE4\xB8\xAD"s, gbk_input, true},
    {"NUL after a cut sequence", "\xE4\xB8\0"s, gbk_input, true},
    {"UTF-16 little-endian mark", "\xFF\xFE" "a\0|\0"s, input_encoding::utf16le, true},
    {"UTF-16 big-endian mark", "\xFE\xFF\0a\0|"s, input_encoding::utf16be, true},
    {"UTF-16 mark alone", "\xFF\xFE", input_encoding::utf16le, true},
    {"half a UTF-16 mark", "\xFF", gbk_input, false},
    {"a UTF-16 mark later is GBK", "a\xFF\xFE", gbk_input, true},
};

// Every chunk size from 1 to the input's length is tried, so every place a mark or a multibyte
// character can be cut falls between two feed calls at least once.
TEST(encoding_detector, decides_the_same_at_every_chunk_size) {
  for (const detection_case& c : detection_cases) {
    EXPECT_EQ(detect_encoding(c.input), c.encoding) << c.name;
    // For the empty case this loop runs zero times, so only detect_encoding is checked.
    for (size_t chunk = 1; chunk <= c.input.size(); ++chunk) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      encoding_detector detector;
      for (size_t at = 0; at < c.input.size(); at += chunk)
        detector.feed(std::string_view(c.input).substr(at, chunk));
      EXPECT_EQ(detector.decision(), c.encoding);
      // Cutting the input differently must not change whether the answer was settled before the
      // end.
      EXPECT_EQ(detector.early_decision().has_value(), c.known_early);
    }
  }
}

// The decision by definition, one character at a time.
input_encoding reference_decision(std::string_view input) {
  // The marks are tested first, so a mark wins over whatever follows it; the byte-order mark
  // before GBK bytes still gives UTF-8.
  if (input.starts_with(utf8_byte_order_mark)) return utf8_input;
  if (input.starts_with(utf16le_byte_order_mark)) return input_encoding::utf16le;
  if (input.starts_with(utf16be_byte_order_mark)) return input_encoding::utf16be;
  const std::string text = bytes_to_text(input);
  const bool has_high = std::any_of(text.begin(), text.end(), is_lead_byte);
  // UTF-8 needs both well-formed text and at least one lead byte, so ASCII alone falls to GBK, as
  // the "ASCII only" row expects.
  return is_well_formed_utf8(text) && has_high ? utf8_input : gbk_input;
}

// Sequences at the edges of what UTF-8 allows, and just past them.
const std::string well_formed_pieces[] = {
    "a",       "\x7F",     "\xC2\x80",       "\xDF\xBF",       "\xE0\xA0\x80",
    "\xE4\xB8\xAD", "\xED\x9F\xBF", "\xEE\x80\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
    "\xF3\xBF\xBF\xBF", "\xF4\x8F\xBF\xBF"};
const std::string malformed_pieces[] = {
    "\x80",         "\xBF",         "\xC0\x80",     "\xC1\xBF",     "\xC2",         "\xC2\x41",
    "\xC2\x80\x80",   "\xE0\x80\x80",   "\xE0\x9F\xBF", "\xE4\xB8",     "\xE4\xB8\x41", "\xE4\x41",
    "\xED\xA0\x80",   "\xED\xBF\xBF",   "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
    "\xF5\x80\x80\x80", "\xF8\x88\x80\x80", "\xFF",         "\xF0\x90\x80", "\xF0\x90\x80\x41",
    "\xE4\xB8\xAD\x80"};

// Whole blocks of the input are checked together: every piece at every
// place across two blocks and their lanes, alone and after a character.
TEST(encoding_detector, tells_every_piece_at_every_place) {
  // Well-formed and malformed pieces go through the same loop; the expected answer always comes
  // from reference_decision.
  std::vector<std::string> pieces(std::begin(well_formed_pieces), std::end(well_formed_pieces));
  pieces.insert(pieces.end(), std::begin(malformed_pieces), std::end(malformed_pieces));
  for (const std::string& piece : pieces) {
    // With the three-byte prefix, each piece also lands right after a multibyte character instead
    // of only after 'x' padding.
    for (const std::string& before : {std::string(), std::string("\xE4\xB8\xAD")}) {
      // place stops once prefix and piece no longer fit in 100 bytes, so replace never grows the
      // input.
      for (size_t place = 0; place + before.size() + piece.size() <= 100; ++place) {
        std::string input(100, 'x');
        input.replace(place, before.size() + piece.size(), before + piece);
        SCOPED_TRACE(testing::PrintToString(piece) + " at " + std::to_string(place));
        // ASSERT_EQ stops at the first mismatch rather than reporting every place after it.
        ASSERT_EQ(detect_encoding(input), reference_decision(input));
      }
    }
  }
}

// Long random inputs of such pieces, fed in chunks of changing sizes.
TEST(encoding_detector, decides_by_the_definition_on_random_inputs) {
  // A fixed seed makes every run feed the same inputs and chunk sizes, so a failing round can be
  // repeated.
  std::mt19937 random(20261211);
  for (int round = 0; round < 4000; ++round) {
    std::string input;
    // Zero pieces gives an empty input, or a malformed piece alone in even rounds.
    const size_t pieces = random() % 200;
    // Even rounds get one malformed piece inserted at any byte position, including inside a
    // well-formed piece or at either end; odd rounds keep only well-formed pieces.
    const bool spoiled = round % 2 == 0;
    for (size_t i = 0; i < pieces; ++i)
      input += well_formed_pieces[random() % std::size(well_formed_pieces)];
    if (spoiled)
      input.insert(random() % (input.size() + 1),
                   malformed_pieces[random() % std::size(malformed_pieces)]);
    SCOPED_TRACE(testing::Message() << "round " << round);
    encoding_detector detector;
    // chunk is set in the body before the increment uses it; substr shortens the last chunk when
    // fewer bytes remain.
    for (size_t at = 0, chunk; at < input.size(); at += chunk) {
      // Sizes 1 to 90 mix cuts inside characters with chunks spanning many pieces.
      chunk = 1 + random() % 90;
      detector.feed(std::string_view(input).substr(at, chunk));
    }
    ASSERT_EQ(detector.decision(), reference_decision(input));
  }
}

TEST(encoding_detector, knows_a_malformed_input_at_once) {
  encoding_detector detector;
  detector.feed("\xE4\xB8\xAD");
  // One complete character does not settle UTF-8, since later bytes may still be malformed.
  EXPECT_EQ(detector.early_decision(), std::nullopt);
  detector.feed("\xCE\xC4");
  // Once a malformed sequence is seen, GBK is settled early, and later well-formed UTF-8 does not
  // change it.
  EXPECT_EQ(detector.early_decision(), gbk_input);
  detector.feed("\xE4\xB8\xAD");
  EXPECT_EQ(detector.decision(), gbk_input);
}

// A conversion starts on the guess, so it must not be taken before a mark
// is ruled out, nor turn GBK where a chunk happens to cut a character.
TEST(encoding_detector, guesses_from_what_it_was_fed) {
  // guess stays empty while the bytes fed could still be the start of a mark.
  const struct {
    const char* name;
    std::string fed;
    std::optional<input_encoding> guess;
  } cases[] = {
      {"nothing", "", std::nullopt},
      {"the start of a UTF-8 mark", "\xEF\xBB", std::nullopt},
      {"the start of a UTF-16 mark", "\xFF", std::nullopt},
      {"a UTF-16 mark", "\xFF\xFE" "a", input_encoding::utf16le},
      {"ASCII", "ab", gbk_input},
      {"UTF-8", "a\xE4\xB8\xAD", utf8_input},
      {"ASCII, then a cut UTF-8 character", "ab\xE4\xB8", utf8_input},
      {"UTF-8, then a byte it does not allow", "\xE4\xB8\xAD\xCE\xC4", gbk_input},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    encoding_detector detector;
    detector.feed(c.fed);
    EXPECT_EQ(detector.guess(), c.guess);
  }
}

// The last argument is passed as std::nullopt in every case.
TEST(split_text, walks_utf8_characters) {
  const std::string zhong = "\xE4\xB8\xAD";     // 中
  const std::string comma = "\xEF\xBC\x8C";     // ，
  const struct {
    std::string input;
    std::string separator;
    std::vector<std::string> members;
  } cases[] = {
      // GBK's rule would take the "," for a second byte here.
      {zhong + "," + zhong, ",", {zhong, zhong}},
      {"a" + comma + "b" + comma, comma, {"a", "b"}},
      // A malformed byte stands alone, so the separator after it is found.
      {"\xFF,a", ",", {"\xFF", "a"}},
      {"\xE4\xB8,a", ",", {"\xE4\xB8", "a"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(split_text(c.input, c.separator, std::nullopt, utf8), c.members) << c.input;
}

TEST(trim_both_ends, trims_utf8_spaces) {
  const std::string ideographic = "\xE3\x80\x80";  // U+3000
  const struct {
    std::string input;
    std::string trimmed;
  } cases[] = {
      {ideographic + " ab" + ideographic, "ab"},
      {" \xA1\xA1|\xA1\xA1", "\xA1\xA1|\xA1\xA1"},  // GBK's full-width space is no space here
      {"ab\xE4", "ab\xE4"},                          // no lone lead byte rule
      {ideographic, ""},
  };
  // Trimming in UTF-8 mode only strips what UTF-8 spacing rules allow; a trailing lead byte is
  // kept as it stands.
  for (const auto& c : cases) EXPECT_EQ(trim_both_ends(c.input, utf8), c.trimmed) << c.input;
}

}  // namespace
}  // namespace txt2csv
