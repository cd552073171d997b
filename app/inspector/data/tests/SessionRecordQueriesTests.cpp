// The application's reading of session records: query parameters, the status column's text,
// gRPC status names and whether the CA can be used.

#include <gtest/gtest.h>

#include "corvane/app/inspector/data/SessionRecordQueries.hpp"

namespace corvane {
namespace {

using Items = std::vector<HTTPHeader>;

Items query(std::string path) {
  HTTPRequestRecord request;
  request.path = std::move(path);
  return queryItems(request);
}

TEST(SessionRecordQueries, QueryItems) {
  EXPECT_EQ(query("/search?q=a%20b&lang=en"), (Items{{"q", "a b"}, {"lang", "en"}}));
  EXPECT_EQ(query("/p?flag&x=1"), (Items{{"flag", ""}, {"x", "1"}}));
  EXPECT_EQ(query("/p?x=1+2"), (Items{{"x", "1+2"}}));
  EXPECT_EQ(query("/p?a=b=c"), (Items{{"a", "b=c"}}));
  EXPECT_EQ(query("/p?a=1#frag"), (Items{{"a", "1"}}));
  EXPECT_EQ(query("/p?caf%C3%A9=%E2%82%AC"), (Items{{"caf\xC3\xA9", "\xE2\x82\xAC"}}));
  EXPECT_EQ(query("/p"), Items{});
  EXPECT_EQ(query("/p?"), Items{});
  EXPECT_EQ(query(""), Items{});
  // Not a valid request target: spaces, a bad percent escape.
  EXPECT_EQ(query("/p?q=a b"), Items{});
  EXPECT_EQ(query("/p?q=%zz"), Items{});
}

TEST(SessionRecordQueries, StatusLabel) {
  const auto session = [](SessionProtocol proto, SessionPhase phase, std::optional<std::int64_t> status) {
    InspectorSession s;
    s.proto = proto;
    s.phase = phase;
    if (status) {
      s.response = HTTPResponseRecord{};
      s.response->status = *status;
    }
    return s;
  };
  using P = SessionProtocol;
  using Ph = SessionPhase;
  const struct {
    InspectorSession session;
    std::string label;
  } cases[] = {
      {session(P::http1, Ph::open, std::nullopt), ""},
      {session(P::http1, Ph::failed, std::nullopt), "failed"},
      {session(P::http1, Ph::failed, 404), "404"},
      {session(P::http2, Ph::complete, 200), "200"},
      {session(P::webSocket, Ph::open, std::nullopt), "101"},
      {session(P::webSocket, Ph::complete, 400), "400"},
      {session(P::serverSentEvents, Ph::open, 200), "SSE"},
      {session(P::grpc, Ph::failed, std::nullopt), ""},
      {session(P::grpc, Ph::complete, 200), "200"},
      {session(P::tcp, Ph::open, std::nullopt), "open"},
      {session(P::tcp, Ph::failed, std::nullopt), "failed"},
      {session(P::tcp, Ph::connecting, std::nullopt), ""},
      {session(P::tcp, Ph::complete, std::nullopt), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(statusLabel(c.session), c.label) << text(c.session.proto);

  InspectorSession grpc = session(P::grpc, Ph::complete, 200);
  grpc.grpc = GRPCCallRecord{};
  grpc.grpc->statusCode = 5;
  EXPECT_EQ(statusLabel(grpc), "NOT_FOUND");
  grpc.grpc->statusCode = 42;
  EXPECT_EQ(statusLabel(grpc), "42");

  InspectorSession denied = session(P::http1, Ph::complete, 200);
  denied.disposition = SessionDisposition::denied();
  EXPECT_EQ(statusLabel(denied), "deny");
  InspectorSession sealed = session(P::tcp, Ph::open, std::nullopt);
  sealed.disposition = SessionDisposition::sealed(PassThroughReason{});
  EXPECT_EQ(statusLabel(sealed), "sealed");
}

TEST(SessionRecordQueries, GRPCStatusNamesAndCA) {
  const char* names[] = {
      "OK",        "CANCELLED",      "UNKNOWN",           "INVALID_ARGUMENT",   "DEADLINE_EXCEEDED",
      "NOT_FOUND", "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
      "ABORTED",   "OUT_OF_RANGE",   "UNIMPLEMENTED",     "INTERNAL",           "UNAVAILABLE",
      "DATA_LOSS", "UNAUTHENTICATED"};
  for (int code = 0; code <= 16; ++code) EXPECT_EQ(grpcStatusName(code), names[code]);
  EXPECT_EQ(grpcStatusName(17), "17");
  EXPECT_EQ(grpcStatusName(-1), "-1");

  using S = CAStatus::State;
  for (auto [state, usable] : {std::pair{S::missing, false},
                               {S::keyMissing, false},
                               {S::ready, true},
                               {S::renewSoon, true},
                               {S::expired, false}}) {
    CAStatus status;
    status.state = state;
    status.isTrusted = !usable;
    EXPECT_EQ(isUsable(status), usable) << text(state);
  }
}

}  // namespace
}  // namespace corvane
