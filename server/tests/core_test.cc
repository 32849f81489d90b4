/*
 * Unit tests for the helpers beneath the HTTP layer: phone normalisation, session-token checks,
 * Moscow-time formatting and ISO 8601 parsing, the streaming JSON writer, text folding and the
 * LIKE patterns built from a search query. Most tests push a table of inputs through one function
 * and compare each result with its expected output. Each failure message carries the input, which
 * names the failing row. No test here opens a database or starts a server.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/json_writer.h"
#include "core/phone.h"
#include "core/time.h"
#include "store/search_terms.h"
#include "store/text_fold.h"

namespace crmapi {
namespace {

TEST(Phone, NormalisesRussianSpellingsAndRefusesTheRest) {
  struct Case {
    const char* input;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"+79161234567", "+79161234567"},   {"89161234567", "+79161234567"},  {"79161234567", "+79161234567"},
      {"9161234567", "+79161234567"},     {"8 (916) 123-45-67", "+79161234567"}, {"+7 916 123 45 67", "+79161234567"},
      {"916123456", nullptr},             {"69161234567", nullptr},         {"+791612345678", nullptr},
      {"9161234567x", nullptr},           {"", nullptr},                    {"+7 916 123 45 67; DROP", nullptr},
  };
  for (const Case& c : cases) {
    auto out = core::normalise_phone(c.input);
    if (c.expected == nullptr) {
      EXPECT_FALSE(out.has_value()) << c.input;
    } else {
      EXPECT_EQ(out.value_or("<none>"), c.expected) << c.input;
    }
  }
}

TEST(SessionToken, FollowsTheTokenRule) {
  EXPECT_TRUE(core::is_valid_session_token("abc-DEF_123.~%"));
  // 1023 characters pass and 1024 fail, which pins the length limit between them.
  EXPECT_TRUE(core::is_valid_session_token(std::string(1023, 'a')));
  EXPECT_FALSE(core::is_valid_session_token(std::string(1024, 'a')));
  EXPECT_FALSE(core::is_valid_session_token(""));
  // A space, the cookie and header separators, a plus, a slash and non-ASCII letters are each
  // refused.
  for (const char* bad : {"a b", "a;b", "a=b", "a/b", "a+b", "ключ"}) {
    EXPECT_FALSE(core::is_valid_session_token(bad)) << bad;
  }
}

TEST(Time, WritesInstantsInMoscowTimeAndReadsThemBack) {
  // 2026-01-01T00:30:00Z is 03:30 in Moscow.
  std::int64_t instant = 1767227400000;
  // Moscow time is written with a fixed +03:00 offset and three millisecond digits.
  EXPECT_EQ(core::iso_moscow(instant), "2026-01-01T03:30:00.000+03:00");
  EXPECT_EQ(core::parse_iso8601("2026-01-01T03:30:00.000+03:00"), instant);
  EXPECT_EQ(core::parse_iso8601("2026-01-01T00:30:00Z"), instant);
  // Minutes without seconds and a negative offset are both read as the same instant.
  EXPECT_EQ(core::parse_iso8601("2025-12-31T21:30-03:00"), instant);
  // Refused, in order: a day the month lacks, a time without a zone, a date alone, month 13,
  // trailing text after the zone, and no date at all.
  for (const char* bad : {"2026-02-30T10:00:00Z", "2026-01-01T10:00:00", "2026-01-01", "2026-13-01T00:00:00Z",
                          "2026-01-01T00:00:00Zjunk", "nonsense"}) {
    EXPECT_FALSE(core::parse_iso8601(bad).has_value()) << bad;
  }
  // 23:59 Moscow belongs to that Moscow day, though it is the same UTC day; 00:30 Moscow is the day before in UTC.
  EXPECT_EQ(core::iso_moscow(core::moscow_day_start(instant)), "2026-01-01T00:00:00.000+03:00");
}

// Round trips include a three-digit year, which needs zero padding, and the largest four-digit
// instant, where a carry in any field would change the text.
TEST(Time, EveryFieldOfAMoscowTimeKeepsItsDigits) {
  // Written back exactly as read: each field padded to its width, none carried into the next.
  for (const char* text : {"2026-12-31T23:59:59.999+03:00", "2024-02-29T12:07:05.042+03:00",
                           "1970-01-01T03:00:00.000+03:00", "0999-10-09T08:06:04.002+03:00",
                           "9999-12-31T23:59:59.999+03:00"}) {
    auto instant = core::parse_iso8601(text);
    ASSERT_TRUE(instant.has_value()) << text;
    EXPECT_EQ(core::iso_moscow(*instant), text);
  }
}

TEST(JsonWriter, EscapesTextAndPlacesSeparators) {
  struct Case {
    std::string text;
    std::string written;  // the JSON text of the string
    std::string read;     // what a JSON reader gets back
  } cases[] = {
      {"Иванов \"Гараж\"", "\"Иванов \\\"Гараж\\\"\"", "Иванов \"Гараж\""},
      {"C:\\путь", "\"C:\\\\путь\"", "C:\\путь"},
      {"строка\nвторая\tтаб\r", "\"строка\\nвторая\\tтаб\\r\"", "строка\nвторая\tтаб\r"},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\"", std::string("\x01\x1f", 2)},
      {"€ 😀 </script>", "\"€ 😀 </script>\"", "€ 😀 </script>"},
      // Bytes that are not UTF-8 (a lone continuation, a cut sequence, an encoded surrogate) become U+FFFD.
      {"a\x80" "b", "\"a\uFFFD" "b\"", "a\uFFFD" "b"},
      {"end\xD0", "\"end\uFFFD\"", "end\uFFFD"},
      {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\"", "\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    core::JsonWriter out;
    out.value(c.text);
    std::string text = out.take();
    EXPECT_EQ(text, c.written) << c.text;
    // The written text must also be valid JSON that nlohmann parses back to the intended string,
    // so escaping and replacement are both checked from the reader's side.
    EXPECT_EQ(nlohmann::json::parse(text), c.read) << c.text;
  }

  core::JsonWriter out;
  out.begin_array();
  // Writer calls return the writer, so they chain; field writes a key and its value. An empty
  // array and a null must each be followed by a correct separator.
  out.begin_object().field("id", "a").field("n", std::int64_t{-12}).key("x").null().key("k").begin_array().end_array();
  out.key("ok").value(true).end_object();
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so this checks that integers are
  // written exactly and not through a double.
  out.begin_object().end_object().value(std::int64_t{9007199254740993}).end_array();
  EXPECT_EQ(out.take(), R"([{"id":"a","n":-12,"x":null,"k":[],"ok":true},{},9007199254740993])");
}

TEST(JsonWriter, WritesRealNumbersAsAReaderGetsThemBack) {
  struct Case {
    double number;
    std::string written;
  } cases[] = {
      {3.0, "3"}, {-0.0, "0"}, {2.5, "2.5"}, {-0.125, "-0.125"}, {0.1, "0.1"}, {1e300, "1e+300"},
      {std::nan(""), "null"}, {HUGE_VAL, "null"},
  };
  for (const Case& c : cases) {
    core::JsonWriter out;
    // Each number is written twice, which also checks the comma between two numbers.
    out.begin_array().value(c.number).value(c.number).end_array();
    std::string text = out.take();
    EXPECT_EQ(text, "[" + c.written + "," + c.written + "]") << c.number;
    nlohmann::json read = nlohmann::json::parse(text);
    // NaN and infinity are written as null and cannot be read back as numbers, so only finite
    // values are compared. -0.0 is written as "0" and reads back as 0.0, which compares equal to
    // it.
    if (std::isfinite(c.number)) {
      EXPECT_EQ(read[0].get<double>(), c.number) << c.number;
    }
  }
}

TEST(TextFold, FoldsCaseYoAndPlateLookAlikes) {
  // Folding lowercases and maps ё to е, so both spellings search alike.
  EXPECT_EQ(store::fold_text("ФЁДОРОВ Артём"), store::fold_text("федоров артем"));
  EXPECT_EQ(store::fold_text("A123BC777"), store::fold_text("а123вс777"));  // Latin typed, Cyrillic stored
  // Letters outside the folded set, such as Š, pass through unchanged.
  EXPECT_EQ(store::fold_text("Škoda"), "Š" + store::fold_text("koda"));            // other letters stay
  // escape_like puts a backslash before %, _ and the backslash itself, so user text cannot act as
  // a LIKE wildcard.
  EXPECT_EQ(store::escape_like("50%_a\\"), "50\\%\\_a\\\\");
}

TEST(SearchTerms, BuildsTheLikePatternsOfAQuery) {
  struct Case {
    const char* query;
    const char* like;
    const char* plate_like;
    const char* phone_like;
  };
  // like is the folded query wrapped in %. plate_like also drops spaces, dashes and brackets.
  // phone_like is set only for queries made of digits and phone punctuation, with enough digits.
  // An eleven-digit number with a leading 8 gets 7 there, so "8 (926) 111-22-33" gives
  // %79261112233%.
  const Case cases[] = {
      {"", "", "", ""},
      {"Фёдоров", "%федоров%", "%федоров%", ""},
      {"A123 BC-777", "%а123 вс-777%", "%а123вс777%", ""},                               // Latin plate, Cyrillic stored
      {"8 (926) 111-22-33", "%8 (926) 111-22-33%", "%8(926)1112233%", "%79261112233%"},  // 8 of eleven read as 7
      {"89261112233", "%89261112233%", "%89261112233%", "%79261112233%"},
      {"+7 926", "%+7 926%", "%+7926%", "%7926%"},
      {"8926", "%8926%", "%8926%", "%8926%"},  // not eleven digits: the 8 stays
      {"12", "%12%", "%12%", ""},              // too few digits for a phone
      {"926 a", "%926 а%", "%926а%", ""},      // a letter: not a phone
      {"50%_\\", "%50\\%\\_\\\\%", "%50\\%\\_\\\\%", ""},
  };
  for (const Case& c : cases) {
    store::SearchTerms terms = store::search_terms(c.query);
    EXPECT_EQ(terms.like, c.like) << c.query;
    EXPECT_EQ(terms.plate_like, c.plate_like) << c.query;
    EXPECT_EQ(terms.phone_like, c.phone_like) << c.query;
  }
}

}  // namespace
}  // namespace crmapi
