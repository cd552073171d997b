// Turning the user's decision on a held request or response into what the relay does: the five
// actions in both phases, the fallbacks for missing or doubtful parts, edited URLs with the Host
// field and the request line following them, and edits that cannot be written.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "corvane/filter/inspector/rules/BreakpointResolution.hpp"

namespace corvane {
namespace {

using Action = InspectorPauseDecision::Action;
using Headers = std::vector<HTTPHeader>;
using R = BreakpointResolution;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

const RequestURL heldURL{"https", "api.example.com", 443, "/v1/items?page=2"};
const RuleRequest heldRequest{"POST",
                              "/v1/items?page=2",
                              "HTTP/1.1",
                              {{"Host", "api.example.com"}, {"Content-Type", "application/json"}},
                              bytes("{\"a\":1}")};
const RuleResponse heldResponse{"HTTP/1.1", 200, "Fine Thanks", {{"Content-Type", "text/plain"}}, bytes("held")};
const InspectorRulePlan::Pause requestOnly{Uuid{}, "Hold", {true, false}};
const InspectorRulePlan::Pause both{Uuid{}, "Hold", {true, true}};

InspectorPauseDecision decide(Action action, std::optional<EditableRequest> request = std::nullopt,
                              std::optional<EditableResponse> response = std::nullopt, double delay = 0,
                              bool pauseResponse = false) {
  return InspectorPauseDecision{action, std::move(request), std::move(response), delay, pauseResponse};
}

// The held request as the application shows it, which tests then edit.
EditableRequest shown() { return EditableRequest::of(heldRequest, heldURL); }

R::RequestOutcome::Send sendOf(const R::RequestOutcome& outcome) {
  const auto* send = outcome.as<R::RequestOutcome::Send>();
  EXPECT_TRUE(send) << "the outcome is not send";
  return send ? *send : R::RequestOutcome::Send{};
}

TEST(BreakpointRequestPhase, Actions) {
  EditableRequest edited = shown();
  edited.method = "PUT";

  // continueUnchanged ignores an edited request.
  EXPECT_EQ(R::request(decide(Action::continueUnchanged, edited), heldRequest, heldURL, requestOnly),
            (R::RequestOutcome{R::RequestOutcome::Send{heldRequest, heldURL, 0, false, {}}}));
  EXPECT_EQ(sendOf(R::request(decide(Action::execute, edited), heldRequest, heldURL, requestOnly)).request.method,
            "PUT");
  // execute without an edited request sends the held one.
  EXPECT_EQ(R::request(decide(Action::execute), heldRequest, heldURL, requestOnly),
            (R::RequestOutcome{R::RequestOutcome::Send{heldRequest, heldURL, 0, false, {}}}));
  EXPECT_EQ(R::request(decide(Action::drop, edited), heldRequest, heldURL, requestOnly),
            (R::RequestOutcome{R::RequestOutcome::Drop{}}));
  const R::RequestOutcome::Send delayed =
      sendOf(R::request(decide(Action::delay, edited, {}, 7.5), heldRequest, heldURL, requestOnly));
  EXPECT_EQ(delayed.delay, 7.5);
  EXPECT_EQ(delayed.request.method, "PUT");
  // Only delay waits.
  EXPECT_EQ(sendOf(R::request(decide(Action::execute, edited, {}, 9), heldRequest, heldURL, requestOnly)).delay, 0);
}

TEST(BreakpointRequestPhase, HoldingTheResponse) {
  const struct {
    InspectorRulePlan::Pause pause;
    bool decided;
    bool holds;
  } cases[] = {{requestOnly, false, false}, {requestOnly, true, true}, {both, false, true}, {both, true, true}};
  for (const auto& c : cases) {
    for (Action action : {Action::continueUnchanged, Action::execute, Action::delay}) {
      const auto outcome =
          R::request(decide(action, std::nullopt, std::nullopt, 0, c.decided), heldRequest, heldURL, c.pause);
      EXPECT_EQ(sendOf(outcome).pauseResponse, c.holds) << text(action);
    }
  }
}

TEST(BreakpointDelays, Table) {
  const struct {
    double asked;
    double given;
  } cases[] = {{5, 5},
               {0, 0},
               {60, 60},
               {90, 60},
               {-5, 0},
               {std::nan(""), 0},
               {std::numeric_limits<double>::infinity(), 60},
               {-std::numeric_limits<double>::infinity(), 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(R::delay(c.asked), c.given) << c.asked;
    EXPECT_EQ(sendOf(R::request(decide(Action::delay, std::nullopt, std::nullopt, c.asked), heldRequest, heldURL,
                                requestOnly))
                  .delay,
              c.given);
    const R::ResponseOutcome outcome =
        R::response(decide(Action::delay, std::nullopt, std::nullopt, c.asked), heldResponse);
    const auto* deliver = outcome.as<R::ResponseOutcome::Deliver>();
    ASSERT_TRUE(deliver);
    EXPECT_EQ(deliver->delay, c.given);
  }
}

TEST(BreakpointRequestPhase, MockAnswers) {
  EditableResponse preview{404, {{"X-A", "1"}, {"", "blank stays out"}}, bytes("preview"), 9000000, false};
  const R::RequestOutcome previewed =
      R::request(decide(Action::mock, std::nullopt, preview), heldRequest, heldURL, requestOnly);
  const auto* answer = previewed.as<R::RequestOutcome::Answer>();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->response, (RuleResponse{"HTTP/1.1", 404, "Not Found", {{"X-A", "1"}}, bytes("preview")}));
  EXPECT_EQ(answer->refusals.size(), 1u) << "a field without a name cannot be written";

  const R::RequestOutcome empty = R::request(decide(Action::mock), heldRequest, heldURL, requestOnly);
  const auto* plain = empty.as<R::RequestOutcome::Answer>();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->response, (RuleResponse{"HTTP/1.1", 200, "OK", {}, {}}));

  const R::RequestOutcome other = R::request(decide(Action::mock, std::nullopt, EditableResponse{299, {}, {}, 0, true}),
                                             heldRequest, heldURL, requestOnly);
  const auto* unlisted = other.as<R::RequestOutcome::Answer>();
  ASSERT_TRUE(unlisted);
  EXPECT_EQ(unlisted->response.reason, "Status");
}

TEST(BreakpointResponsePhase, Actions) {
  const EditableResponse notFound{404, {{"A", "1"}}, bytes("gone"), 4, true};
  const auto deliver = [](const R::ResponseOutcome& outcome) {
    const auto* d = outcome.as<R::ResponseOutcome::Deliver>();
    EXPECT_TRUE(d);
    return d ? d->response : RuleResponse{};
  };
  EXPECT_EQ(deliver(R::response(decide(Action::continueUnchanged, std::nullopt, notFound), heldResponse)),
            heldResponse);
  EXPECT_EQ(R::response(decide(Action::drop), heldResponse), (R::ResponseOutcome{R::ResponseOutcome::Drop{}}));
  EXPECT_EQ(deliver(R::response(decide(Action::execute), heldResponse)), heldResponse);
  // A changed status takes its standard phrase; the version stays.
  EXPECT_EQ(deliver(R::response(decide(Action::execute, std::nullopt, notFound), heldResponse)),
            (RuleResponse{"HTTP/1.1", 404, "Not Found", {{"A", "1"}}, bytes("gone")}));
  // mock does what execute does.
  EXPECT_EQ(R::response(decide(Action::mock, std::nullopt, notFound), heldResponse),
            R::response(decide(Action::execute, std::nullopt, notFound), heldResponse));
  // The same status keeps a custom phrase; a body that was not editable stays as held; the
  // header list is taken whole.
  const EditableResponse sameStatus{200, {}, bytes("preview only"), 5000000, false};
  EXPECT_EQ(deliver(R::response(decide(Action::execute, std::nullopt, sameStatus), heldResponse)),
            (RuleResponse{"HTTP/1.1", 200, "Fine Thanks", {}, bytes("held")}));
  const RuleResponse old{"HTTP/1.0", 500, "Oops", {}, {}};
  EXPECT_EQ(deliver(R::response(decide(Action::execute, std::nullopt, EditableResponse{299, {}, {}, 0, true}), old)),
            (RuleResponse{"HTTP/1.0", 299, "Status", {}, {}}));
}

TEST(BreakpointEdits, MethodHeadersAndBody) {
  const struct {
    const char* label;
    std::string method;
    std::string wantMethod;
    std::size_t refusals;
  } methods[] = {
      {"trimmed and upper-cased", " \tpost\xE2\x80\x83 ", "POST", 0},
      {"blank keeps the held method", "   ", "POST", 0},
      {"custom token", "purge", "PURGE", 0},
      {"a second request line is refused", "GET / HTTP/1.1\r\nHost: evil\r\n\r\nGET", "POST", 1},
      {"inner space is refused", "GE T", "POST", 1},
  };
  for (const auto& c : methods) {
    EditableRequest edited = shown();
    edited.method = c.method;
    const R::Applied applied = R::apply(edited, heldRequest, heldURL);
    EXPECT_EQ(applied.request.method, c.wantMethod) << c.label;
    EXPECT_EQ(applied.refusals.size(), c.refusals) << c.label;
  }

  EditableRequest edited = shown();
  edited.headers = {{"", "a"},   {"  ", "b"},    {"X-A", " spaced value "},
                    {"\t", "c"}, {" X-B ", "v"}, {"X-C\r\nEvil", "v"}};
  R::Applied applied = R::apply(edited, heldRequest, heldURL);
  EXPECT_EQ(applied.request.headers, (Headers{{"X-A", " spaced value "}}));
  // Blank names go without a word; names that are no token are refused and named.
  EXPECT_EQ(applied.refusals.size(), 2u);

  edited = shown();
  edited.headers.clear();
  EXPECT_TRUE(R::apply(edited, heldRequest, heldURL).request.headers.empty());

  edited = shown();
  edited.body = bytes("changed");
  edited.bodyEditable = false;
  EXPECT_EQ(R::apply(edited, heldRequest, heldURL).request.body, heldRequest.body);
  edited.bodyEditable = true;
  EXPECT_EQ(R::apply(edited, heldRequest, heldURL).request.body, bytes("changed"));
}

TEST(BreakpointEdits, URLTable) {
  const struct {
    const char* label;
    std::string url;
    Headers held;
    RequestURL wantURL;
    Headers wantHeaders;
    std::string wantTarget;
  } cases[] = {
      {"unchanged",
       "https://api.example.com/v1/items?page=2",
       {{"Host", "api.example.com"}},
       heldURL,
       {{"Host", "api.example.com"}},
       "/v1/items?page=2"},
      {"new host moves the Host field",
       "https://staging.example.com/v1/items?page=2",
       {{"host", "API.Example.com"}, {"A", "1"}, {"HOST", "api.example.com"}},
       {"https", "staging.example.com", 443, "/v1/items?page=2"},
       {{"host", "staging.example.com"}, {"A", "1"}},
       "/v1/items?page=2"},
      {"new port",
       "https://api.example.com:8443/v1/items?page=2",
       {{"Host", "api.example.com"}},
       {"https", "api.example.com", 8443, "/v1/items?page=2"},
       {{"Host", "api.example.com:8443"}},
       "/v1/items?page=2"},
      {"new scheme",
       "http://api.example.com/v1/items?page=2",
       {{"Host", "api.example.com"}},
       {"http", "api.example.com", 80, "/v1/items?page=2"},
       {{"Host", "api.example.com"}},
       "/v1/items?page=2"},
      {"a Host naming a third server stays",
       "https://staging.example.com/",
       {{"Host", "cdn.example.net"}},
       {"https", "staging.example.com", 443, "/"},
       {{"Host", "cdn.example.net"}},
       "/"},
      {"a Host spelling out the default port stays",
       "https://staging.example.com/v1/items?page=2",
       {{"Host", "api.example.com:443"}},
       {"https", "staging.example.com", 443, "/v1/items?page=2"},
       {{"Host", "api.example.com:443"}},
       "/v1/items?page=2"},
      {"no Host field",
       "https://staging.example.com/v1/items?page=2",
       {},
       {"https", "staging.example.com", 443, "/v1/items?page=2"},
       {},
       "/v1/items?page=2"},
      {"host letter case only",
       "https://API.EXAMPLE.com/v1/items?page=2",
       {{"Host", "api.example.com"}},
       {"https", "API.EXAMPLE.com", 443, "/v1/items?page=2"},
       {{"Host", "api.example.com"}},
       "/v1/items?page=2"},
      {"edited path reaches the request line",
       "https://api.example.com/v2/other?q=%20x#frag",
       {{"Host", "api.example.com"}},
       {"https", "api.example.com", 443, "/v2/other?q=%20x"},
       {{"Host", "api.example.com"}},
       "/v2/other?q=%20x"},
      {"IPv6 target",
       "http://[2001:db8::7]:8080/x",
       {{"Host", "api.example.com"}},
       {"http", "2001:db8::7", 8080, "/x"},
       {{"Host", "[2001:db8::7]:8080"}},
       "/x"},
      {"ftp keeps the held URL",
       "ftp://files.example.com/x",
       {{"Host", "api.example.com"}},
       heldURL,
       {{"Host", "api.example.com"}},
       "/v1/items?page=2"},
      {"not a URL keeps the held URL",
       "not a url",
       {{"Host", "api.example.com"}},
       heldURL,
       {{"Host", "api.example.com"}},
       "/v1/items?page=2"},
  };
  for (const auto& c : cases) {
    EditableRequest edited = shown();
    edited.url = c.url;
    edited.headers = c.held;
    edited.method = "patch";
    const R::Applied applied = R::apply(edited, heldRequest, heldURL);
    EXPECT_EQ(applied.url, c.wantURL) << c.label;
    EXPECT_EQ(applied.request.headers, c.wantHeaders) << c.label;
    EXPECT_EQ(applied.request.target, c.wantTarget) << c.label;
    EXPECT_EQ(applied.request.method, "PATCH") << c.label << ": other edits still apply";
    EXPECT_EQ(applied.request.version, "HTTP/1.1") << c.label;
  }
  // The request line sent upstream carries the edited path.
  EditableRequest edited = shown();
  edited.url = "https://api.example.com/v2/moved";
  const auto send = sendOf(R::request(decide(Action::execute, edited), heldRequest, heldURL, requestOnly));
  const std::vector<std::uint8_t> wire = send.request.serialized();
  EXPECT_EQ(std::string(wire.begin(), wire.begin() + 27), "POST /v2/moved HTTP/1.1\r\nHo");
}

TEST(BreakpointURLs, ParseTable) {
  const struct {
    const char* text;
    std::optional<RequestURL> url;
  } cases[] = {
      {"http://example.com", RequestURL{"http", "example.com", 80, "/"}},
      {"  HTTPS://Example.com:8443/a/b?x=1&y#top \n", RequestURL{"https", "Example.com", 8443, "/a/b?x=1&y"}},
      {"http://example.com?q", RequestURL{"http", "example.com", 80, "/?q"}},
      {"http://example.com/a?", RequestURL{"http", "example.com", 80, "/a?"}},
      {"http://example.com?", RequestURL{"http", "example.com", 80, "/?"}},
      {"http://example.com:/x", RequestURL{"http", "example.com", 80, "/x"}},
      {"https://example.com:99999/x", RequestURL{"https", "example.com", 443, "/x"}},
      {"https://example.com:0/x", RequestURL{"https", "example.com", 0, "/x"}},
      {"http://user:secret@example.com/x", RequestURL{"http", "example.com", 80, "/x"}},
      {"http://example.com//a/%2F", RequestURL{"http", "example.com", 80, "//a/%2F"}},
      {"https://[::1]/", RequestURL{"https", "::1", 443, "/"}},
      {"http:///path", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"mailto:a@example.com", std::nullopt},
      {"//example.com/x", std::nullopt},
      {"/relative", std::nullopt},
      {"http://exa mple.com/", std::nullopt},
      {"http://example.com/\r\nHost: evil", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(R::parseURL(c.text), c.url) << c.text;
}

}  // namespace
}  // namespace corvane
