// The shared readers of provider JSON: integers, message texts, the two usage forms, error kinds,
// errors of JSON answers, the HTTP status and Retry-After rules, and the one-line snippet.

#include "corvane/app/inspector/data/AgentJson.hpp"

#include <gtest/gtest.h>

namespace corvane::AgentParser {
namespace {

Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : Value();
}

TEST(AgentJsonValues, ObjectsOnlyCountAsDocuments) {
  EXPECT_TRUE(jsonObject(R"({"a": 1})").has_value());
  for (const char* text : {"[1, 2]", "\"text\"", "42", "null", "", "{\"a\":", "not json"}) {
    EXPECT_FALSE(jsonObject(text).has_value()) << text;
  }
}

// A stream's reader passes over events by the type told without parsing them; wherever it tells
// one, it must be the type the parsed object gives, or the reader would skip or read the wrong ones.
TEST(AgentJsonValues, ThePeekedTypeIsTheParsedOnesOrNone) {
  const struct {
    const char* text;
    std::optional<std::string_view> peeked;
  } cases[] = {
      {R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"hi"}})", "content_block_delta"},
      {R"({"delta":{"type":"text_delta"},"type":"message_delta"})", "message_delta"},
      {R"( { "index" : 3 , "type" : "ping" } )", "ping"},
      {R"({"type":"first","type":"second"})", "second"},
      {R"({"type":"first","type":7})", "named"},
      {R"({"type":null})", "named"},
      {R"({"type":["a"]})", "named"},
      {R"({})", "named"},
      {R"({"index":0})", "named"},
      {R"({"text":"a \"type\":\"x\" {[ \\","n":-1.5e3,"t":true,"z":null,"type":"y"})", "y"},
      {R"({"list":[{"type":"inner"},[1,{"a":"}"}]],"o":{"p":{"type":"deep"}}})", "named"},
      {"{\n\t\"type\": \"spaced\"\r\n}", "spaced"},
      // Escapes where the type is read, and texts that are no object: told by parsing.
      {R"({"typ\u0065":"x"})", std::nullopt},
      {R"({"type":"a\u0062"})", std::nullopt},
      {R"([{"type":"x"}])", std::nullopt},
      {R"("type")", std::nullopt},
      {"", std::nullopt},
      {R"({"type":"x")", std::nullopt},
      {R"({"a":"unclosed)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string_view> peeked = peekedType(c.text, "named");
    EXPECT_EQ(peeked, c.peeked);
    if (const std::optional<Value> object = jsonObject(c.text); object && peeked) {
      EXPECT_EQ(*peeked, textMember(&*object, "type").value_or("named"));
    }
  }
}

TEST(AgentJsonValues, IntegersAndMemberKinds) {
  const Value v = parsed(R"({"n": 8192, "f": 12.9, "neg": -3.7, "s": "8192", "b": true, "z": null, "big": 1e300,
                           "list": [{"a": 1}, 2], "objects": [{"a": 1}], "o": {"k": "v"}})");
  EXPECT_EQ(jsonInteger(member(&v, "n")), 8192);
  EXPECT_EQ(jsonInteger(member(&v, "f")), 12);
  EXPECT_EQ(jsonInteger(member(&v, "neg")), -3);
  EXPECT_EQ(jsonInteger(member(&v, "big")), std::numeric_limits<std::int64_t>::max());
  for (const char* key : {"s", "b", "z", "o", "missing"}) EXPECT_EQ(jsonInteger(member(&v, key)), std::nullopt) << key;
  EXPECT_EQ(objectListMember(&v, "list"), nullptr);
  EXPECT_NE(objectListMember(&v, "objects"), nullptr);
  EXPECT_NE(listMember(&v, "list"), nullptr);
  EXPECT_EQ(objectMember(&v, "list"), nullptr);
  EXPECT_EQ(textMember(&v, "s"), "8192");
  EXPECT_EQ(textMember(&v, "n"), std::nullopt);
  EXPECT_EQ(textMember(objectMember(&v, "o"), "k"), "v");
  EXPECT_EQ(textMember(nullptr, "k"), std::nullopt);
}

TEST(AgentJsonValues, ContentText) {
  const Value v = parsed(R"({"parts": [{"type": "text", "text": "one"}, {"type": "image", "source": {}},
                           {"type": "text", "text": "two"}], "mixed": [{"text": "x"}, "y"], "s": "plain", "n": 4})");
  EXPECT_EQ(contentText(member(&v, "parts")), "one\ntwo");
  EXPECT_EQ(contentText(member(&v, "s")), "plain");
  EXPECT_EQ(contentText(member(&v, "n")), "");
  EXPECT_EQ(contentText(member(&v, "mixed")), "");
  EXPECT_EQ(contentText(nullptr), "");
}

TEST(AgentUsageReaders, AnthropicMergesMemberByMember) {
  AgentUsage usage{1, 2, 3, 4};
  mergeAnthropicUsage(parsed(R"({"output_tokens": 42, "input_tokens": "9"})"), usage);
  EXPECT_EQ(usage, (AgentUsage{1, 42, 3, 4}));
  mergeAnthropicUsage(parsed(R"({"input_tokens": 10, "cache_read_input_tokens": 5,
                                 "cache_creation_input_tokens": 7})"),
                      usage);
  EXPECT_EQ(usage, (AgentUsage{10, 42, 5, 7}));
  // A negative count is no count: it changes nothing.
  mergeAnthropicUsage(parsed(R"({"input_tokens": -90, "output_tokens": -1.5, "cache_read_input_tokens": -1})"), usage);
  EXPECT_EQ(usage, (AgentUsage{10, 42, 5, 7}));
}

TEST(AgentUsageReaders, OpenAICachedTokensMoveOutOfThePrompt) {
  struct Case {
    const char* usage;
    AgentUsage expected;
  };
  const Case cases[] = {
      {R"({"prompt_tokens": 1000, "completion_tokens": 50, "prompt_tokens_details": {"cached_tokens": 800}})",
       {200, 50, 800, 0}},
      {R"({"prompt_tokens": 1000, "completion_tokens": 50, "prompt_tokens_details": {"cached_tokens": 1200}})",
       {0, 50, 1000, 0}},
      {R"({"input_tokens": 10, "output_tokens": 3, "input_tokens_details": {"cached_tokens": 4}})", {6, 3, 4, 0}},
      {R"({"prompt_tokens": 7, "prompt_tokens_details": null, "input_tokens_details": {"cached_tokens": 2}})",
       {5, 0, 2, 0}},
      {R"({"total_tokens": 99})", {0, 0, 0, 0}},
      // Negative counts are none: no prompt of -5, and no cache taking from the prompt.
      {R"({"prompt_tokens": -5, "input_tokens": 8, "completion_tokens": -2, "output_tokens": 4})", {8, 4, 0, 0}},
      {R"({"prompt_tokens": 10, "prompt_tokens_details": {"cached_tokens": -4}})", {10, 0, 0, 0}},
  };
  for (const Case& one : cases) EXPECT_EQ(openAIUsage(parsed(one.usage)), one.expected) << one.usage;
}

TEST(AgentErrorKinds, StatusAndTypeDecideInTheirOrder) {
  struct Case {
    std::optional<std::int64_t> status;
    std::optional<std::string_view> type;
    std::optional<AgentErrorKind> expected;
  };
  const Case cases[] = {
      {529, std::nullopt, AgentErrorKind::overloaded},
      {500, "Overloaded_Error", AgentErrorKind::overloaded},
      {429, "server_error", AgentErrorKind::rateLimit},
      {std::nullopt, "rate limit reached", AgentErrorKind::rateLimit},
      {std::nullopt, "RATE_LIMIT_EXCEEDED", AgentErrorKind::rateLimit},
      {503, std::nullopt, AgentErrorKind::server},
      {404, std::nullopt, AgentErrorKind::client},
      {400, "invalid_request_error", AgentErrorKind::client},
      {std::nullopt, "api_error", AgentErrorKind::server},
      {std::nullopt, "invalid_request_error", std::nullopt},
      {200, "server_error", AgentErrorKind::server},
      {200, std::nullopt, std::nullopt},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(agentErrorKind(one.status, one.type), one.expected)
        << one.status.value_or(-1) << " " << one.type.value_or("-");
  }
}

TEST(AgentBodyErrors, TheErrorObjectOfAnAnswer) {
  const Value onlyMessage = parsed(R"({"error": {"message": "bad input"}})");
  EXPECT_EQ(bodyError(onlyMessage, 200), std::nullopt);
  EXPECT_EQ(bodyError(onlyMessage, 400),
            (AgentError{AgentErrorKind::client, 400, std::nullopt, "bad input", std::nullopt}));
  EXPECT_EQ(
      bodyError(parsed(R"({"type": "error", "error": {"type": "overloaded_error", "message": "Overloaded"}})"), 200),
      (AgentError{AgentErrorKind::overloaded, std::nullopt, "overloaded_error", "Overloaded", std::nullopt}));
  EXPECT_EQ(bodyError(parsed(R"({"error": {"code": "rate_limit_exceeded", "message": 5}})"), 429),
            (AgentError{AgentErrorKind::rateLimit, 429, "rate_limit_exceeded", std::nullopt, std::nullopt}));
  EXPECT_EQ(bodyError(parsed(R"({"error": null})"), 500), std::nullopt);
  EXPECT_EQ(bodyError(parsed(R"({"error": "boom"})"), 500), std::nullopt);
}

HTTPResponseRecord response(std::int64_t status, std::vector<HTTPHeader> headers = {}) {
  return HTTPResponseRecord{status, "", std::move(headers), {}};
}

TEST(AgentHTTPErrors, StatusKindAndRetryAfter) {
  EXPECT_EQ(httpError(response(429, {{"retry-after", " 20\t"}}), std::nullopt),
            (AgentError{AgentErrorKind::rateLimit, 429, std::nullopt, std::nullopt, 20.0}));
  EXPECT_EQ(httpError(response(429, {{"Retry-After", "1.5"}}), std::nullopt)->retryAfter, 1.5);
  for (const char* notANumber : {"Wed, 21 Oct 2026 07:28:00 GMT", "", "20s", "nan", "inf"}) {
    EXPECT_EQ(httpError(response(429, {{"Retry-After", notANumber}}), std::nullopt)->retryAfter, std::nullopt)
        << notANumber;
  }
  // The first such header counts.
  EXPECT_EQ(httpError(response(503, {{"Retry-After", "3"}, {"Retry-After", "9"}}), std::nullopt)->retryAfter, 3.0);

  const AgentError fromBody{AgentErrorKind::server, std::nullopt, "overloaded_error", "Overloaded", std::nullopt};
  EXPECT_EQ(httpError(response(500), fromBody),
            (AgentError{AgentErrorKind::overloaded, 500, "overloaded_error", "Overloaded", std::nullopt}));
  const AgentError streamed{AgentErrorKind::stream, std::nullopt, "weird", "it broke", 4.0};
  EXPECT_EQ(httpError(response(200), streamed), streamed);
  EXPECT_EQ(httpError(response(399), std::nullopt), std::nullopt);
  EXPECT_EQ(httpError(response(429), streamed), (AgentError{AgentErrorKind::rateLimit, 429, "weird", "it broke", 4.0}));
  EXPECT_EQ(httpError(response(418), std::nullopt)->kind, AgentErrorKind::client);
}

TEST(AgentSnippets, OneLineCutByCharacters) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"  first line\r\n\n second\u2028third  ", 120, "first line  second third"},
      {std::string(120, 'a'), 120, std::string(120, 'a')},
      {std::string(121, 'a'), 120, std::string(120, 'a') + "..."},
      // Combined characters count once each.
      {"e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301..."},
      {"\u00a0\tpadded\u3000", 10, "padded"},
      {"\n\n", 5, ""},
      {"abc", 0, "..."},
  };
  for (const Case& one : cases) EXPECT_EQ(snippet(one.text, one.limit), one.expected) << one.text;
  EXPECT_EQ(characterCount("e\u0301\r\nx"), 3u);
  EXPECT_EQ(characterCount("plain"), 5u);
}

}  // namespace
}  // namespace corvane::AgentParser
