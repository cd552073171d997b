#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvane/shared/inspector/SessionStatusSummary.hpp"

namespace corvane {
namespace {

TEST(SessionStatusSummary, SaysTheDispositionElseTheProtocolsStatus) {
  struct Case {
    const char* name;
    std::function<void(InspectorSession&)> shape;
    std::string summary;
  };
  const auto response = [](std::int64_t status) { return HTTPResponseRecord{status, "", {}, {}}; };
  const std::vector<Case> cases{
      {"denied", [](InspectorSession& s) { s.disposition = SessionDisposition::denied(); }, "deny"},
      {"sealed", [](InspectorSession& s) { s.disposition = SessionDisposition::sealed({}); }, "sealed"},
      {"http answered", [&](InspectorSession& s) { s.response = response(302); }, "302"},
      {"http2 answered",
       [&](InspectorSession& s) {
         s.proto = SessionProtocol::http2;
         s.response = response(200);
       },
       "200"},
      {"http failed", [](InspectorSession& s) { s.phase = SessionPhase::failed; }, "failed"},
      {"http waiting", [](InspectorSession&) {}, ""},
      {"websocket", [](InspectorSession& s) { s.proto = SessionProtocol::webSocket; }, "101"},
      {"websocket refused",
       [&](InspectorSession& s) {
         s.proto = SessionProtocol::webSocket;
         s.response = response(403);
       },
       "403"},
      {"sse", [](InspectorSession& s) { s.proto = SessionProtocol::serverSentEvents; }, "SSE"},
      {"grpc status",
       [&](InspectorSession& s) {
         s.proto = SessionProtocol::grpc;
         s.grpc = GRPCCallRecord{"s", "m", 16, {}, {}, {}};
         s.response = response(200);
       },
       "UNAUTHENTICATED"},
      {"grpc zero",
       [](InspectorSession& s) {
         s.proto = SessionProtocol::grpc;
         s.grpc = GRPCCallRecord{"s", "m", 0, {}, {}, {}};
       },
       "OK"},
      {"grpc beyond",
       [](InspectorSession& s) {
         s.proto = SessionProtocol::grpc;
         s.grpc = GRPCCallRecord{"s", "m", 17, {}, {}, {}};
       },
       "17"},
      {"grpc without status",
       [&](InspectorSession& s) {
         s.proto = SessionProtocol::grpc;
         s.response = response(200);
       },
       "200"},
      {"tcp open",
       [](InspectorSession& s) {
         s.proto = SessionProtocol::tcp;
         s.phase = SessionPhase::open;
       },
       "open"},
      {"tcp failed",
       [](InspectorSession& s) {
         s.proto = SessionProtocol::tcp;
         s.phase = SessionPhase::failed;
       },
       "failed"},
      {"tcp complete",
       [](InspectorSession& s) {
         s.proto = SessionProtocol::tcp;
         s.phase = SessionPhase::complete;
       },
       ""},
  };
  for (const Case& c : cases) {
    InspectorSession s;
    c.shape(s);
    EXPECT_EQ(statusSummary(s), c.summary) << c.name;
  }
}

}  // namespace
}  // namespace corvane
