// The session texts both programs show: byte counts, pass-through reasons and request URLs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {
namespace {

InspectorSession plain() {
  InspectorSession s;
  s.app.path = "/usr/local/bin/fetch";
  s.remote = {"192.0.2.7", 80, std::nullopt};
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{"GET", "/a?b=c", "HTTP/1.1", {}, {}};
  s.response = HTTPResponseRecord{404, "Not Found", {}, {}};
  return s;
}

TEST(SessionText, ByteCountsChangeUnitAtTheirBounds) {
  const std::pair<std::int64_t, const char*> cases[] = {{0, "0 B"},         {1023, "1023 B"},       {1024, "1.0 KB"},
                                                        {1536, "1.5 KB"},   {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
                                                        {5767168, "5.5 MB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(inspectorByteText(bytes), text) << bytes;
}

TEST(SessionText, EveryPassThroughReasonHasItsWords) {
  using C = PassThroughReason::Case;
  const std::pair<PassThroughReason, const char*> cases[] = {
      {PassThroughReason::excluded(ExclusionCategory::banking), "excluded: Banks and payments"},
      {PassThroughReason::excluded(ExclusionCategory::healthAndGovernment), "excluded: Health and government"},
      {PassThroughReason::excluded(ExclusionCategory::systemServices), "excluded: The system's own services"},
      {PassThroughReason::excluded(ExclusionCategory::pinned), "excluded: Known certificate pinning"},
      {PassThroughReason::excluded(ExclusionCategory::corvane), "excluded: Corvane's own services"},
      {PassThroughReason::excluded(ExclusionCategory::user), "excluded: Added by you"},
      {PassThroughReason::of(C::pinned), "pinning detected"},
      {PassThroughReason::of(C::decryptionOff), "decryption off"},
      {PassThroughReason::of(C::caNotReady), "CA not ready"},
      {PassThroughReason::of(C::noServerName), "no server name"},
      {PassThroughReason::of(C::unsupportedALPN), "HTTP/2 only"},
      {PassThroughReason::of(C::rawTLS), "TLS on a raw port"},
  };
  for (const auto& [reason, text] : cases) EXPECT_EQ(passThroughLabel(reason), text);
}

TEST(SessionText, TheURLNamesTheSchemeHostAndAPortOnlyWhenItIsNotTheDefault) {
  struct Case {
    const char* name;
    std::function<void(InspectorSession&)> change;
    std::string url;
  };
  const std::vector<Case> cases{
      {"plain on 80", [](InspectorSession&) {}, "http://192.0.2.7/a?b=c"},
      {"host name, other port",
       [](InspectorSession& s) {
         s.remote = {"192.0.2.7", 8080, "shop.test"};
       },
       "http://shop.test:8080/a?b=c"},
      {"server name wins, 443 is https",
       [](InspectorSession& s) {
         s.remote.port = 443;
         s.remote.hostname = "x.test";
         s.serverName = "api.test";
       },
       "https://api.test/a?b=c"},
      {"scheme given, https on 80", [](InspectorSession& s) { s.scheme = "https"; }, "https://192.0.2.7:80/a?b=c"},
      {"IPv6 in brackets",
       [](InspectorSession& s) {
         s.remote = {"2001:db8::7", 8443, std::nullopt};
       },
       "http://[2001:db8::7]:8443/a?b=c"},
      {"absolute form kept", [](InspectorSession& s) { s.request->path = "http://proxy.test/x"; },
       "http://proxy.test/x"},
  };
  for (const Case& c : cases) {
    InspectorSession s = plain();
    c.change(s);
    EXPECT_EQ(originText(s, *s.request), c.url) << c.name;
  }
}

}  // namespace
}  // namespace corvane
