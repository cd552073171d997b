// Turning the edits of a held message into rewrite operations.

#include <gtest/gtest.h>

#include "corvane/app/inspector/data/PauseRecordEdits.hpp"

namespace corvane {
namespace {

using Headers = std::vector<HTTPHeader>;
using Ops = std::vector<RewriteOperation>;
using Op = RewriteOperation::Op;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

Ops edits(const Headers& held, const Headers& edited, std::string_view heldBody = "", std::string_view editedBody = "",
          bool editable = true, RewriteSide side = RewriteSide::request) {
  return rewriteOperationsFromEdits(side, held, bytes(heldBody), editable, edited, bytes(editedBody));
}

RewriteOperation request(Op op) { return {RewriteSide::request, std::move(op)}; }

TEST(PauseRecordEdits, HeaderValuesIgnoreLetterCaseAndKeepOrder) {
  const Headers headers{{"Accept", "a"}, {"X-Id", "1"}, {"accept", "b"}, {"ACCEPT", "c"}};
  EXPECT_EQ(headerValues(headers, "accept"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(headerValues(headers, "x-id"), std::vector<std::string>{"1"});
  EXPECT_TRUE(headerValues(headers, "Cookie").empty());
}

TEST(PauseRecordEdits, Headers) {
  const Headers held{{"Content-Type", "application/json"}, {"Authorization", "Bearer a"}, {"X-Trace", "1"}};
  const struct {
    const char* name;
    Headers edited;
    Ops ops;
  } cases[] = {
      {"unchanged", held, {}},
      {"a name in other letter case, same value",
       {{"content-type", "application/json"}, {"Authorization", "Bearer a"}, {"X-Trace", "1"}},
       {}},
      {"a value changed",
       {{"Content-Type", "application/json"}, {"Authorization", "Bearer b"}, {"X-Trace", "1"}},
       {request(Op::setHeader("Authorization", "Bearer b"))}},
      {"a header added",
       {{"Content-Type", "application/json"}, {"Authorization", "Bearer a"}, {"X-Trace", "1"}, {"X-New", "yes"}},
       {request(Op::setHeader("X-New", "yes"))}},
      {"a header deleted, named as held",
       {{"Content-Type", "application/json"}, {"x-trace", "1"}},
       {request(Op::removeHeader("Authorization"))}},
      {"a name given twice: one set with the last value",
       {{"Content-Type", "application/json"}, {"Authorization", "Bearer a"}, {"x-trace", "2"}, {"X-TRACE", "3"}},
       {request(Op::setHeader("x-trace", "3"))}},
      {"sets before removals, in edited and held order",
       {{"X-Trace", "9"}, {"Accept", "*/*"}},
       {request(Op::setHeader("X-Trace", "9")), request(Op::setHeader("Accept", "*/*")),
        request(Op::removeHeader("Content-Type")), request(Op::removeHeader("Authorization"))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edits(held, c.edited), c.ops);
  }
}

TEST(PauseRecordEdits, ARepeatedHeldNameIsRemovedOnce) {
  const Headers held{{"Cookie", "a=1"}, {"cookie", "b=2"}};
  EXPECT_EQ(edits(held, {}), Ops{request(Op::removeHeader("Cookie"))});
}

TEST(PauseRecordEdits, Bodies) {
  const struct {
    const char* name;
    const char* held;
    const char* edited;
    bool editable;
    Ops ops;
  } cases[] = {
      {"unchanged", R"({"a":1})", R"({"a":1})", true, {}},
      {"not editable", "hello", "bye", false, {}},
      {"one member changed",
       R"({"model":"small","n":1})",
       R"({"model":"large","n":1})",
       true,
       {request(Op::setJSON("model", "\"large\""))}},
      {"a nested member", R"({"a":{"b":1,"c":2}})", R"({"a":{"b":5,"c":2}})", true, {request(Op::setJSON("a.b", "5"))}},
      {"an added member",
       R"({"a":1})",
       R"({"a":1,"b":{"c":null}})",
       true,
       {request(Op::setJSON("b", R"({"c":null})"))}},
      {"a changed array, whole",
       R"({"items":[1,2]})",
       R"({"items":[1,3]})",
       true,
       {request(Op::setJSON("items", "[1,3]"))}},
      {"two members, in edited order",
       R"({"a":1,"b":2})",
       R"({"b":3,"a":4})",
       true,
       {request(Op::setJSON("b", "3")), request(Op::setJSON("a", "4"))}},
      {"only whitespace",
       R"({"a":1})",
       "{ \"a\" : 1 }\n",
       true,
       {request(Op::replaceText(R"({"a":1})", "{ \"a\" : 1 }\n"))}},
      {"only member order",
       R"({"a":1,"b":2})",
       R"({"b":2,"a":1})",
       true,
       {request(Op::replaceText(R"({"a":1,"b":2})", R"({"b":2,"a":1})"))}},
      {"only a member removed",
       R"({"a":1,"b":2})",
       R"({"a":1})",
       true,
       {request(Op::replaceText(R"({"a":1,"b":2})", R"({"a":1})"))}},
      {"a member removed while another changes",
       R"({"a":1,"b":2})",
       R"({"a":7})",
       true,
       {request(Op::setJSON("a", "7"))}},
      {"a top-level array", "[1,2]", "[1,2,3]", true, {request(Op::replaceText("[1,2]", "[1,2,3]"))}},
      {"a scalar", "1", "2", true, {request(Op::replaceText("1", "2"))}},
      {"JSON to text", R"({"a":1})", "plain", true, {request(Op::replaceText(R"({"a":1})", "plain"))}},
      {"text", "hello world", "hello there", true, {request(Op::replaceText("hello world", "hello there"))}},
      {"text from empty", "", "anything", true, {}},
      {"text to empty", "something", "", true, {request(Op::replaceText("something", ""))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(edits({}, {}, c.held, c.edited, c.editable), c.ops);
  }
}

TEST(PauseRecordEdits, ABodyThatIsNoTextIsLeftOut) {
  const std::vector<std::uint8_t> held{0xff, 0xfe, 0x00};
  const std::vector<std::uint8_t> edited{0xff, 0x00};
  EXPECT_TRUE(rewriteOperationsFromEdits(RewriteSide::response, {}, held, true, {}, edited).empty());
  EXPECT_TRUE(rewriteOperationsFromEdits(RewriteSide::response, {}, bytes("text"), true, {}, held).empty());
}

TEST(PauseRecordEdits, EveryOperationCarriesTheSideAndHeadersComeBeforeTheBody) {
  const Headers held{{"Content-Type", "text/plain"}, {"X-Old", "1"}};
  const Headers edited{{"Content-Type", "text/html"}};
  const Ops ops = edits(held, edited, "<p>a</p>", "<p>b</p>", true, RewriteSide::response);
  const Ops expected{{RewriteSide::response, Op::setHeader("Content-Type", "text/html")},
                     {RewriteSide::response, Op::removeHeader("X-Old")},
                     {RewriteSide::response, Op::replaceText("<p>a</p>", "<p>b</p>")}};
  EXPECT_EQ(ops, expected);
}

TEST(PauseRecordEdits, AHeldItemsMessagesGiveOperationsOnTheirSide) {
  // As the filter sends a held item, read the way the application reads it.
  const json::Value sent = json::Value::parse(R"({
    "id": "6F1D8A52-4C61-4C0B-9E0B-2D7A0C9B5E11", "ruleID": "0B6B7D55-2E0F-4D4A-8F7C-1B9E3A6C2D40",
    "ruleTitle": "hold checkout", "phase": "response",
    "app": {"path": "/usr/bin/curl"}, "pausedAt": 787000000.5, "deadline": 787000060.5,
    "request": {"method": "POST", "url": "https://shop.example/checkout", "headers": [{"name": "Accept", "value": "*/*"}],
                "body": "eyJxdHkiOjF9", "bodySize": 9, "bodyEditable": true},
    "response": {"status": 200, "headers": [{"name": "Content-Type", "value": "application/json"}],
                 "body": "eyJvayI6dHJ1ZX0=", "bodySize": 11, "bodyEditable": false}})");
  const json::Result<InspectorPausedItem> item = json::from<InspectorPausedItem>(sent);
  ASSERT_TRUE(item.has_value()) << item.error().message;
  ASSERT_TRUE(item->response.has_value());

  EditableRequest editedRequest = item->request;
  editedRequest.body = bytes(R"({"qty":2})");
  EXPECT_EQ(rewriteOperationsFromEdits(item->request, editedRequest), Ops{request(Op::setJSON("qty", "2"))});

  // The held response's body cannot be edited: only its header edits count.
  EditableResponse response = *item->response;
  response.bodyEditable = true;
  response.body = bytes(R"({"ok":false})");
  response.headers.push_back({"X-Mocked", "1"});
  const Ops expected{{RewriteSide::response, Op::setHeader("X-Mocked", "1")}};
  EXPECT_EQ(rewriteOperationsFromEdits(*item->response, response), expected);
}

}  // namespace
}  // namespace corvane
