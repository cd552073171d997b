// The feed's choice between the update server's base addresses and the upstream addresses, with
// the server's answers played by a table of responses.

#include "corvane/app/blocklists/BlocklistFeed.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FeedSigning.hpp"
#include "corvane/platform/helpers/Sha256.hpp"

namespace corvane {
namespace {

using testing::FeedSigner;
using Kind = BlocklistFeed::Outcome::Kind;

constexpr const char* first = "https://one.test/corvane/blocklist/";
constexpr const char* second = "https://two.test/corvane/blocklist/";
const std::string listText = "0.0.0.0 ads.example\n0.0.0.0 metrics.example\n";

FeedResponse ok(std::string body) { return FeedResponse{std::nullopt, false, 200, std::move(body)}; }
FeedResponse status(long code) { return FeedResponse{std::nullopt, false, code, {}}; }
FeedResponse failure(std::string why) { return FeedResponse{std::move(why), false, 0, {}}; }

class FakeServer {
 public:
  std::map<std::string, FeedResponse> responses;
  std::vector<FeedRequest> requests;

  FeedFetch fetch() {
    return [this](const FeedRequest& request) {
      requests.push_back(request);
      const auto it = responses.find(request.url);
      if (it == responses.end()) return failure("The server at " + request.url + " could not be reached.");
      FeedResponse response = it->second;
      if (response.body.size() > request.maximumBytes) return FeedResponse{std::nullopt, true, 0, {}};
      return response;
    };
  }
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.url);
    return out;
  }

  // A signed feed under `base` serving `text` as the tracker list.
  void publish(const std::string& base, const FeedSigner& signer, const std::string& text,
               const std::string& digest = "", const std::string& extraLists = "") {
    const std::string sha = digest.empty() ? sha256Hex(Sha256::of(std::string_view(text))) : digest;
    const std::string manifest = R"({"kind":"blocklist","format":1,"version":"7","lists":[)" + extraLists +
                                 R"({"id":"trackers","file":"trackers.txt","sha256":")" + sha + R"(","size":1}]})";
    responses[base + "manifest.json"] = ok(manifest);
    responses[base + "manifest.json.sig"] = ok(signer.sign(manifest) + "\n");
    responses[base + "trackers.txt"] = ok(text);
  }
};

BlocklistSource trackersWithUpstream(std::vector<std::string> urls) {
  BlocklistSource source = BlocklistSource::trackers();
  source.remoteURLs = std::move(urls);
  return source;
}

TEST(BlocklistFeedFetch, TakesTheFirstBaseAddressThatServesAVerifiedList) {
  FeedSigner signer;
  FakeServer server;
  server.publish(second, signer, listText);
  const BlocklistFeed feed({first, second}, signer.publicKey(), server.fetch());
  EXPECT_EQ(feed.fetch(BlocklistSource::trackers()), (BlocklistFeed::Outcome{Kind::text, listText, std::nullopt, {}}));
  EXPECT_EQ(server.urls(), (std::vector<std::string>{
                               std::string(first) + "manifest.json", std::string(second) + "manifest.json",
                               std::string(second) + "manifest.json.sig", std::string(second) + "trackers.txt"}));
  for (const auto& request : server.requests) {
    EXPECT_TRUE(request.ignoreCache);
    EXPECT_EQ(request.timeout, std::chrono::seconds(30));
  }
  EXPECT_EQ(server.requests[1].maximumBytes, BlocklistFeed::manifestLimit);
  EXPECT_EQ(server.requests[3].maximumBytes, BlocklistFeed::listLimit);
}

TEST(BlocklistFeedFetch, EachAnswerOfTheUpdateServerLeadsWhereItShould) {
  FeedSigner signer;
  FeedSigner stranger;
  const std::string upstream = "https://upstream.test/hosts";
  struct Case {
    const char* what;
    std::function<void(FakeServer&)> arrange;
    BlocklistFeed::Outcome expected;
    bool upstreamAsked;
  };
  const BlocklistFeed::Outcome fromUpstream{Kind::text, "upstream.example", std::nullopt, {}};
  const BlocklistFeed::Outcome notVerified{
      Kind::failed, {}, std::nullopt, std::string(BlocklistFeed::notVerifiedMessage)};
  const BlocklistFeed::Outcome kept{Kind::keptInstalled, {}, std::nullopt, {}};
  const std::string base = first;
  const Case cases[] = {
      {"a bad signature, then nothing", [&](FakeServer& s) { s.publish(base, stranger, listText); }, notVerified,
       false},
      {"a wrong digest", [&](FakeServer& s) { s.publish(base, signer, listText, std::string(64, '0')); }, notVerified,
       false},
      {"an upper-case digest",
       [&](FakeServer& s) {
         std::string digest = sha256Hex(Sha256::of(std::string_view(listText)));
         for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         s.publish(base, signer, listText, digest);
       },
       BlocklistFeed::Outcome{Kind::text, listText, std::nullopt, {}}, false},
      {"a list that is not UTF-8", [&](FakeServer& s) { s.publish(base, signer, "ads.example\xff"); }, notVerified,
       false},
      {"a manifest without the list",
       [&](FakeServer& s) {
         s.publish(base, signer, listText);
         const std::string manifest = R"({"kind":"blocklist","format":1,"version":"7","lists":[]})";
         s.responses[base + "manifest.json"] = ok(manifest);
         s.responses[base + "manifest.json.sig"] = ok(signer.sign(manifest));
       },
       fromUpstream, true},
      {"another list's file name breaks the rule",
       [&](FakeServer& s) { s.publish(base, signer, listText, "", R"({"id":"p2p","file":"../p2p","sha256":"00"},)"); },
       notVerified, false},
      {"a 403 for the manifest", [&](FakeServer& s) { s.responses[base + "manifest.json"] = status(403); }, kept,
       false},
      {"a 403 for the list",
       [&](FakeServer& s) {
         s.publish(base, signer, listText);
         s.responses[base + "trackers.txt"] = status(403);
       },
       kept, false},
      {"a 404", [&](FakeServer& s) { s.responses[base + "manifest.json"] = status(404); }, fromUpstream, true},
      {"a 503 for the signature",
       [&](FakeServer& s) {
         s.publish(base, signer, listText);
         s.responses[base + "manifest.json.sig"] = status(503);
       },
       fromUpstream, true},
      {"a 418", [&](FakeServer& s) { s.responses[base + "manifest.json"] = status(418); }, notVerified, false},
      {"a manifest over 1 MiB",
       [&](FakeServer& s) {
         s.publish(base, signer, listText);
         s.responses[base + "manifest.json"] = ok(std::string(BlocklistFeed::manifestLimit + 1, ' '));
       },
       notVerified, false},
      {"a list over 64 MiB",
       [&](FakeServer& s) {
         const std::string big(BlocklistFeed::listLimit + 1, 'a');
         s.publish(base, signer, big);
       },
       notVerified, false},
      {"not an HTTP answer", [&](FakeServer& s) { s.responses[base + "manifest.json"] = status(0); }, fromUpstream,
       true},
  };
  for (const Case& c : cases) {
    FakeServer server;
    server.responses[upstream] = ok("upstream.example");
    c.arrange(server);
    const BlocklistFeed feed({first}, signer.publicKey(), server.fetch());
    EXPECT_EQ(feed.fetch(trackersWithUpstream({upstream})), c.expected) << c.what;
    const auto urls = server.urls();
    EXPECT_EQ(std::find(urls.begin(), urls.end(), upstream) != urls.end(), c.upstreamAsked) << c.what;
  }
}

TEST(BlocklistFeedFetch, ARefusalStopsAtOnceAndARejectionIsNotOutweighedByAnUnreachableAddress) {
  FeedSigner signer;
  FakeServer refusing;
  refusing.responses[std::string(first) + "manifest.json"] = status(403);
  refusing.publish(second, signer, listText);
  EXPECT_EQ(
      BlocklistFeed({first, second}, signer.publicKey(), refusing.fetch()).fetch(BlocklistSource::trackers()).kind,
      Kind::keptInstalled);
  EXPECT_EQ(refusing.requests.size(), 1u);

  FeedSigner stranger;
  FakeServer rejecting;
  rejecting.publish(first, stranger, listText);
  EXPECT_EQ(BlocklistFeed({first, second}, signer.publicKey(), rejecting.fetch()).fetch(BlocklistSource::trackers()),
            (BlocklistFeed::Outcome{Kind::failed, {}, std::nullopt, std::string(BlocklistFeed::notVerifiedMessage)}));
}

TEST(BlocklistFeedFetch, WithoutAKeyOrAUsableBaseTheUpstreamAddressesServe) {
  FakeServer server;
  FeedSigner signer;
  server.publish(first, signer, listText);
  server.responses["https://upstream.test/a"] = ok("a.example");
  const auto source = trackersWithUpstream({"https://upstream.test/a"});
  EXPECT_EQ(BlocklistFeed({first}, std::nullopt, server.fetch()).fetch(source).text, "a.example");
  EXPECT_EQ(server.urls(), (std::vector<std::string>{"https://upstream.test/a"}));
  server.requests.clear();
  for (const char* base : {"http://one.test/corvane/blocklist/", "one.test", "https://", "https:///x/"}) {
    EXPECT_EQ(BlocklistFeed({base}, signer.publicKey(), server.fetch()).fetch(source).text, "a.example") << base;
  }
  EXPECT_EQ(server.requests.size(), 4u);  // the upstream address only, once per feed
  // The upstream setting takes the catalogue's place.
  server.responses["https://mirror.test/t"] = ok("m.example");
  const BlocklistFeed configured({}, std::nullopt, server.fetch(), {{"trackers", {"https://mirror.test/t"}}});
  EXPECT_EQ(configured.fetch(source).text, "m.example");
}

TEST(BlocklistFeedUpstream, TriesEachAddressAndSaysWhatWentWrong) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, FeedResponse>> answers;  // in address order
    BlocklistFeed::Outcome expected;
  };
  const std::string notReached = "Could not reach the Trackers & Telemetry source.";
  const Case cases[] = {
      {"a failure then a list",
       {{"https://a.test/", failure("A failed.")}, {"https://b.test/", ok("b.example")}},
       {Kind::text, "b.example", "A failed.", {}}},
      {"two 404s",
       {{"https://a.test/", status(404)}, {"https://b.test/", status(404)}},
       {Kind::failed, {}, std::nullopt, notReached}},
      {"a failure then a 404",
       {{"https://a.test/", failure("A failed.")}, {"https://b.test/", status(404)}},
       {Kind::failed, {}, std::nullopt, "A failed."}},
      {"a 404 then a failure",
       {{"https://a.test/", status(404)}, {"https://b.test/", failure("B failed.")}},
       {Kind::failed, {}, std::nullopt, "B failed."}},
      {"an empty list", {{"https://a.test/", ok("")}}, {Kind::text, "", std::nullopt, {}}},
      {"a body that is not UTF-8 then a list",
       {{"https://a.test/", ok("\xc3")}, {"https://b.test/", ok("b.example")}},
       {Kind::text, "b.example", std::nullopt, {}}},
      {"a body over 64 MiB",
       {{"https://a.test/", ok(std::string(BlocklistFeed::listLimit + 1, 'x'))}},
       {Kind::failed,
        {},
        std::nullopt,
        "The Trackers & Telemetry list is larger than 64 MB, more than any list this computer takes. Nothing was "
        "installed."}},
      {"no addresses", {}, {Kind::failed, {}, std::nullopt, notReached}},
  };
  for (const Case& c : cases) {
    FakeServer server;
    std::vector<std::string> urls;
    for (const auto& [url, response] : c.answers) {
      server.responses[url] = response;
      urls.push_back(url);
    }
    const BlocklistFeed feed({}, std::nullopt, server.fetch());
    EXPECT_EQ(feed.fetchUpstream(trackersWithUpstream(urls)), c.expected) << c.what;
    for (const auto& request : server.requests) EXPECT_FALSE(request.ignoreCache) << c.what;
  }
}

}  // namespace
}  // namespace corvane
