#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "corvane/platform/Json.hpp"

namespace corvane::json {
namespace {

Value parsed(std::string_view text) {
  Result<Value> value = parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : Value();
}

// The message a failing read gives, or "" when it succeeds.
template <class F>
std::string failure(F&& read) {
  auto result = decode([&] {
    read();
    return 0;
  });
  return result ? std::string() : result.error().message;
}

TEST(JsonReader, MissingAndNullAreAbsent) {
  const Value v = parsed(R"({"name": null, "flag": true})");
  Reader r(v, "rules[3]");
  EXPECT_FALSE(r.has("name"));
  EXPECT_FALSE(r.has("other"));
  EXPECT_TRUE(r.has("flag"));
  EXPECT_EQ(r.optionalString("name"), std::nullopt);
  EXPECT_EQ(r.optionalInteger<int>("other"), std::nullopt);
  EXPECT_EQ(failure([&] { r.string("name"); }), "The key \"rules[3].name\" is missing.");
  EXPECT_EQ(failure([&] { r.boolean("other"); }), "The key \"rules[3].other\" is missing.");
  EXPECT_EQ(failure([&] { Reader(v).integer<int>("name"); }), "The key \"name\" is missing.");
}

TEST(JsonReader, WrongTypesAreRefusedWithTheirNames) {
  const Value v = parsed(R"({"s": 1, "b": "yes", "n": "1", "o": [], "a": {}, "i": true, "u": "x"})");
  Reader r(v);
  struct Case {
    std::function<void()> read;
    std::string message;
  } cases[] = {
      {[&] { r.string("s"); }, "The value of \"s\" should be a string but is a number."},
      {[&] { r.boolean("b"); }, "The value of \"b\" should be a boolean but is a string."},
      {[&] { r.number("n"); }, "The value of \"n\" should be a number but is a string."},
      {[&] { r.object("o"); }, "The value of \"o\" should be an object but is an array."},
      {[&] { r.array("a"); }, "The value of \"a\" should be an array but is an object."},
      {[&] { r.integer<int>("i"); }, "The value of \"i\" should be an integer but is a boolean."},
      {[&] { r.optionalString("s"); }, "The value of \"s\" should be a string but is a number."},
      {[&] { r.uuid("u"); }, "The value \"x\" of \"u\" is not a UUID."},
      {[&] { r.date("u", DateForm::iso8601); }, "The value \"x\" of \"u\" is not an ISO 8601 date."},
      {[&] { (void)Reader(r.array("o"), "list"); }, "The value of \"list\" should be an object but is an array."},
      {[&] { (void)Reader(v.at("s")); }, "The value of \"the record\" should be an object but is a number."},
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.read), c.message);
}

TEST(JsonReader, NestedNamesInMessages) {
  const Value v = parsed(R"({"remote": {"port": 70000}})");
  EXPECT_EQ(failure([&] { Reader(v, "rules[3]").object("remote").integer<std::uint16_t>("port"); }),
            "The value 70000 of \"rules[3].remote.port\" is out of range.");
}

// Each case reads the key "v" of {"v": <text>} as one integer type.
struct IntegerCase {
  const char* text;
  std::function<std::optional<long double>(const Reader&)> read;
  std::optional<long double> expected;  // nullopt: refused as out of range
};

template <class T>
std::function<std::optional<long double>(const Reader&)> as() {
  return [](const Reader& r) -> std::optional<long double> {
    std::optional<long double> out;
    auto result = decode([&] { return r.integer<T>("v"); });
    if (result) out = static_cast<long double>(*result);
    return out;
  };
}

TEST(JsonReader, IntegersAreRangeChecked) {
  const IntegerCase cases[] = {
      {"65535", as<std::uint16_t>(), 65535},
      {"65536", as<std::uint16_t>(), std::nullopt},
      {"-1", as<std::uint16_t>(), std::nullopt},
      {"0", as<std::uint16_t>(), 0},
      {"-0.0", as<std::uint16_t>(), 0},
      {"127", as<std::int8_t>(), 127},
      {"128", as<std::int8_t>(), std::nullopt},
      {"-128", as<std::int8_t>(), -128},
      {"-129", as<std::int8_t>(), std::nullopt},
      {"2147483648", as<int>(), std::nullopt},
      {"-2147483648", as<int>(), -2147483648.0L},
      {"18446744073709551615", as<std::uint64_t>(), 18446744073709551615.0L},
      {"18446744073709551616", as<std::uint64_t>(), std::nullopt},
      {"9223372036854775807", as<std::int64_t>(), 9223372036854775807.0L},
      {"9223372036854775808", as<std::int64_t>(), std::nullopt},
      {"-9223372036854775808", as<std::int64_t>(), -9223372036854775808.0L},
      // Past the int64 range the parser only has a double; it rounds to -2^63 and must not pass.
      {"-9223372036854775809", as<std::int64_t>(), std::nullopt},
      {"1.0", as<int>(), 1},
      {"1e3", as<std::uint16_t>(), 1000},
      {"1.5", as<int>(), std::nullopt},
      {"-0.5", as<int>(), std::nullopt},
      {"1e300", as<std::uint64_t>(), std::nullopt},
      {"9007199254740992.0", as<std::uint64_t>(), 9007199254740992.0L},
      // A whole-looking float past 2^53 cannot be told from its neighbours.
      {"9223372036854775807.0", as<std::uint64_t>(), std::nullopt},
  };
  for (const IntegerCase& c : cases) {
    const Value v = parsed(std::string(R"({"v": )") + c.text + "}");
    EXPECT_EQ(c.read(Reader(v)), c.expected) << c.text;
  }
}

TEST(JsonReader, Uint64MaxReadsExactly) {
  const Value v = parsed(R"({"v": 18446744073709551615})");
  EXPECT_EQ(Reader(v).integer<std::uint64_t>("v"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(failure([&] { Reader(v).integer<std::int64_t>("v"); }),
            "The value 18446744073709551615 of \"v\" is out of range.");
}

TEST(JsonReader, ValuesReadBack) {
  const Value v = parsed(
      R"({"s": "a/b", "b": false, "n": 1.25, "id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
          "d": 86400.5, "iso": "2001-01-02T00:00:00Z", "o": {"x": 1}, "a": [1, 2]})");
  Reader r(v);
  EXPECT_EQ(r.string("s"), "a/b");
  EXPECT_EQ(r.boolean("b"), false);
  EXPECT_EQ(r.number("n"), 1.25);
  EXPECT_EQ(r.uuid("id").text(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  EXPECT_EQ(r.date("d", DateForm::referenceSeconds), Date{86400.5});
  EXPECT_EQ(r.date("iso", DateForm::iso8601), Date{86400});
  EXPECT_EQ(r.object("o").integer<int>("x"), 1);
  EXPECT_EQ(r.array("a").size(), 2u);
  EXPECT_EQ(r.optionalArray("none"), nullptr);
}

TEST(JsonReader, OneOfNeedsExactlyOneKnownCase) {
  const auto caseOf = [](std::string_view text) -> Result<std::string> {
    const Value v = parse(text).value();
    return decode([&] {
      auto [name, payload] = Reader(v).oneOf({"any", "exact", "suffix"});
      return std::string(name) + (payload.has("_0") ? "=" + payload.string("_0") : "");
    });
  };
  EXPECT_EQ(caseOf(R"({"any": {}})"), "any");
  EXPECT_EQ(caseOf(R"({"exact": {"_0": "a.com"}, "unknown": 1})"), "exact=a.com");
  const Error wrongCount{"Invalid number of keys found, expected one."};
  EXPECT_EQ(caseOf(R"({})"), std::unexpected(wrongCount));
  EXPECT_EQ(caseOf(R"({"unknown": {}})"), std::unexpected(wrongCount));
  EXPECT_EQ(caseOf(R"({"any": {}, "exact": {"_0": "a"}})"), std::unexpected(wrongCount));
  EXPECT_EQ(caseOf(R"({"any": true})"),
            std::unexpected(Error{"The value of \"any\" should be an object but is a boolean."}));
}

TEST(JsonReader, EnumerationsAreCaseSensitive) {
  const Value v = parsed(R"({"verdict": "Allow"})");
  auto parseVerdict = [](const std::string& text) -> std::optional<int> {
    if (text == "allow") return 1;
    return std::nullopt;
  };
  EXPECT_EQ(failure([&] { Reader(v).enumeration<int>("verdict", parseVerdict); }),
            "The value \"Allow\" of \"verdict\" is not one of the known choices.");
}

TEST(JsonReader, OneBadElementFailsTheList) {
  const Value v = parsed(R"({"ports": [1, 2, 70000]})");
  auto result = decode([&] {
    return readList(Reader(v).array("ports"), "ports", [](const Value& item, const std::string& name) {
      return Reader::integerValue<std::uint16_t>(item, name);
    });
  });
  EXPECT_EQ(result, std::unexpected(Error{"The value 70000 of \"ports[2]\" is out of range."}));
}

TEST(JsonDecode, NoExceptionEscapes) {
  EXPECT_EQ(decode([]() -> int { fail("The rule is odd."); }), std::unexpected(Error{"The rule is odd."}));
  EXPECT_EQ(decode([] { return std::stoi("not a number"); }), std::unexpected(Error{"The data could not be read."}));
  auto nlohmannFailure = decode([] { return Value("text").get<int>(); });
  ASSERT_FALSE(nlohmannFailure);
  EXPECT_TRUE(nlohmannFailure.error().message.starts_with("The data could not be read: "))
      << nlohmannFailure.error().message;
}

TEST(JsonParse, RefusesInvalidAndTooDeepDocuments) {
  EXPECT_EQ(parse("{\"a\": }"), std::unexpected(Error{"The data is not valid JSON."}));
  EXPECT_EQ(parse(""), std::unexpected(Error{"The data is not valid JSON."}));
  EXPECT_EQ(parse("\"\xff\""), std::unexpected(Error{"The data is not valid JSON."}));

  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse(nested(maxNestingDepth)));
  EXPECT_EQ(parse(nested(maxNestingDepth + 1)),
            std::unexpected(Error{"The data is nested too deeply to be read as JSON."}));
  // Brackets inside strings are text, not nesting.
  const std::string inString = "[\"" + std::string(10000, '[') + "\\\"\"]";
  ASSERT_TRUE(parse(inString));
  EXPECT_EQ(parse(inString)->at(0).get<std::string>().size(), 10001u);
  // A hostile document is refused before it could crash a later copy or write.
  EXPECT_FALSE(parse(nested(200000)));
}

TEST(JsonWrite, NumbersMustBeFinite) {
  EXPECT_EQ(write(number(1.5)), "1.5");
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(number(bad), EncodeFailure);
    auto result = encode([&] { return write(number(bad)); });
    EXPECT_EQ(result, std::unexpected(Error{"A value that is not a finite number cannot be written as JSON."}));
  }
}

TEST(JsonWrite, DatesInBothForms) {
  EXPECT_EQ(write(date(Date{86400.5}, DateForm::referenceSeconds)), "86400.5");
  EXPECT_EQ(write(date(Date{86400}, DateForm::iso8601)), "\"2001-01-02T00:00:00Z\"");
  EXPECT_EQ(write(date(Date::distantPast(), DateForm::iso8601)), "\"0000-12-30T00:00:00Z\"");
  EXPECT_THROW(date(Date{std::nan("")}, DateForm::referenceSeconds), EncodeFailure);
  for (double bad : {std::nan(""), 1e300, -1e300, 252423993600.0}) {
    auto result = encode([&] { return date(Date{bad}, DateForm::iso8601); });
    EXPECT_EQ(result, std::unexpected(Error{"A date outside the years 0 to 9999 cannot be written as ISO 8601 text."}))
        << bad;
  }
  EXPECT_EQ(write(date(Date{252423993599.0}, DateForm::iso8601)), "\"9999-12-31T23:59:59Z\"");
}

TEST(JsonWrite, CompactForm) {
  const Value v = parsed(R"({"b": [1, 2.5, "x/y"], "a": {"c": null, "d": true}, "é": "ü"})");
  EXPECT_EQ(write(v), R"({"a":{"c":null,"d":true},"b":[1,2.5,"x/y"],"é":"ü"})");
}

TEST(JsonWrite, PrettyFormIsExact) {
  const Value v = parsed(R"({"version": 1, "rules": [{"path": "/usr/bin/curl", "tags": [], "extra": {},
                              "quote": "a\"b\\c\n", "name": "é"}], "a/b": false})");
  EXPECT_EQ(writePretty(v, true),
            "{\n"
            "  \"a\\/b\" : false,\n"
            "  \"rules\" : [\n"
            "    {\n"
            "      \"extra\" : {\n"
            "\n"
            "      },\n"
            "      \"name\" : \"é\",\n"
            "      \"path\" : \"\\/usr\\/bin\\/curl\",\n"
            "      \"quote\" : \"a\\\"b\\\\c\\n\",\n"
            "      \"tags\" : [\n"
            "\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"version\" : 1\n"
            "}");
  const std::string unescaped = writePretty(v, false);
  EXPECT_NE(unescaped.find("\"path\" : \"/usr/bin/curl\""), std::string::npos);
  EXPECT_NE(unescaped.find("\"a/b\" : false"), std::string::npos);
  EXPECT_EQ(writePretty(Value::array(), true), "[\n\n]");
  EXPECT_EQ(writePretty(Value::object(), true), "{\n\n}");
  EXPECT_EQ(writePretty(Value("a/b"), true), "\"a\\/b\"");
  // What the pretty writer wrote reads back as the same value.
  EXPECT_EQ(parse(writePretty(v, true)), v);
}

}  // namespace
}  // namespace corvane::json
