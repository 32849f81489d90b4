// The page's value of a host answer, built without JSON text: it must be the value JSON.parse
// gives for the serialised answer, including the awkward cases (invalid UTF-8, "__proto__" keys,
// non-finite and large numbers) and a string of many megabytes.

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <limits>
#include <memory>
#include <string>

#include "platform/linux/jsc_value_from_json.h"

namespace {

using json = nlohmann::ordered_json;

// Deleter that drops one GObject reference, used for both JSC contexts and JSC values.
struct Unref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
using ContextPtr = std::unique_ptr<JSCContext, Unref>;
using ValuePtr = std::unique_ptr<JSCValue, Unref>;

// Binds value to the global name v, runs the script against it and returns the result's string
// form, or an empty string when jsc_value_to_string gives null; each call overwrites the previous
// v.
std::string evaluate_with(JSCContext* context, JSCValue* value, const char* script) {
  jsc_context_set_value(context, "v", value);
  ValuePtr result(jsc_context_evaluate(context, script, -1));
  char* text = jsc_value_to_string(result.get());
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// What the page received before: the serialised text parsed by JSON.parse.
std::string stringified_through_text(JSCContext* context, const json& answer) {
  // Indent -1 gives compact text, and the replace handler turns invalid UTF-8 into U+FFFD instead
  // of throwing, so this reference path fixes what the converter must do with bad bytes.
  const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
  ValuePtr parsed(jsc_value_new_from_json(context, text.c_str()));
  return evaluate_with(context, parsed.get(), "JSON.stringify(v)");
}

TEST(JscValueFromJson, GivesWhatJsonParseGaveForTheSerialisedAnswer) {
  ContextPtr context(jsc_context_new());
  // Both sides of each case pass through JSC numbers and property order: the 64-bit extremes and
  // 2^53 + 1 round to the nearest double, NaN and infinity come out as null in nlohmann's dump,
  // and the integer-like keys "10" and "2" end up in ascending numeric order, so the converter
  // must land on the same values.
  const json cases[] = {
      nullptr,
      true,
      false,
      0,
      -42,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::uint64_t>::max(),
      9007199254740993ULL,
      0.1,
      -1.5e300,
      std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::infinity(),
      "",
      "Замена масла — «готово»",
      std::string("nul\0inside", 10),
      "bad \xff\xfe utf-8 \xc3",
      json::array(),
      json::object(),
      json::array({1, "two", nullptr, json::array({3}), json::object({{"k", false}})}),
      json{{"status", 200}, {"contentType", "application/json"}, {"dataBase64", "eyJvayI6dHJ1ZX0="}},
      json{{"__proto__", json{{"polluted", true}}}, {"constructor", 1}, {"10", "a"}, {"2", "b"}},
      json{{std::string("key\0nul", 7), 1}, {"\xff", 2}, {"ключ", json{{"вложенный", json::array({})}}}},
      json::binary({1, 2, 3}),
  };
  for (const json& answer : cases) {
    ValuePtr value(kcrm::platform::jsc_value_from_json(context.get(), answer));
    // A null value stops the loop before evaluate_with binds it; the message uses the replace
    // handler so cases with invalid bytes do not throw while it is printed.
    ASSERT_TRUE(value) << answer.dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_EQ(evaluate_with(context.get(), value.get(), "JSON.stringify(v)"),
              stringified_through_text(context.get(), answer))
        << answer.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

// JSON.parse makes "__proto__" an ordinary own property, whereas assigning it would swap the
// prototype; the probe checks the prototype is still Object.prototype, x is not inherited, and
// __proto__ is the only key.
TEST(JscValueFromJson, ProtoKeyIsAnOwnPropertyNotThePrototype) {
  ContextPtr context(jsc_context_new());
  ValuePtr value(kcrm::platform::jsc_value_from_json(context.get(), json{{"__proto__", json{{"x", 1}}}}));
  EXPECT_EQ(evaluate_with(context.get(), value.get(),
                          "String(Object.getPrototypeOf(v) === Object.prototype && v.x === undefined && "
                          "Object.keys(v).join() === '__proto__')"),
            "true");
}

// Object.keys lists non-integer string keys in creation order, so this holds only if properties
// are created in the ordered_json insertion order.
TEST(JscValueFromJson, RecordsKeepTheirFieldOrder) {
  ContextPtr context(jsc_context_new());
  const std::pair<json, const char*> records[] = {
      {json{{"status", 200}, {"contentType", "text/plain"}, {"dataBase64", ""}}, "status,contentType,dataBase64"},
      {json{{"available", false}, {"current_version", "0.3.12"}, {"version", nullptr}, {"notes", nullptr}},
       "available,current_version,version,notes"},
  };
  for (const auto& [record, keys] : records) {
    ValuePtr value(kcrm::platform::jsc_value_from_json(context.get(), record));
    EXPECT_EQ(evaluate_with(context.get(), value.get(), "Object.keys(v).join()"), keys);
  }
}

// An 8 MiB run of 'A' ending in '=': the probe returns length, last two characters and whether
// every other character is 'A', all in one string compared at once.
TEST(JscValueFromJson, LargeBodyArrivesWhole) {
  ContextPtr context(jsc_context_new());
  std::string body(8 * 1024 * 1024, 'A');
  body.back() = '=';
  ValuePtr value(kcrm::platform::jsc_value_from_json(context.get(), json{{"dataBase64", body}}));
  EXPECT_EQ(evaluate_with(context.get(), value.get(),
                          "String(v.dataBase64.length) + ':' + v.dataBase64.slice(-2) + ':' + "
                          "String(/^A*=$/.test(v.dataBase64))"),
            std::to_string(body.size()) + ":A=:true");
}

}  // namespace
