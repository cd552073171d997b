// The whole way of a list, without the filter process: the centre downloads a signed feed over
// verified HTTPS (a loopback server with its own test authority), checks it, stores the list,
// builds the index and hands it to the filter's installer, which then blocks the listed hosts. A
// bad signature, a wrong digest and an oversized list install nothing and say so; a refusal keeps
// the installed list.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <string>

#include "BlocklistTestFolder.hpp"
#include "FeedSigning.hpp"
#include "TestAuthority.hpp"
#include "corvane/app/blocklists/BlocklistCenter.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/blocklist/BlocklistIndexInstaller.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class BlocklistChain : public ::testing::Test {
 protected:
  void SetUp() override {
    made.emplace(authority.path());
    ASSERT_TRUE(fs::exists(made->leaf)) << "the openssl tool could not make a test CA";
    fs::create_directories(filterDir);
  }

  // A feed under /feed/ serving `list` as the tracker list, signed by `by`, with `digest` named.
  std::map<std::string, testing::LoopbackHttpServer::Response> feed(const testing::FeedSigner& by,
                                                                    const std::string& list,
                                                                    std::optional<std::string> digest = std::nullopt) {
    const std::string manifest = R"({"kind":"blocklist","format":1,"version":"2026.12.28","lists":[)"
                                 R"({"id":"trackers","file":"trackers-2026.txt","sha256":")" +
                                 digest.value_or(sha256Hex(Sha256::of(std::string_view(list)))) + R"("}]})";
    return {{"/feed/manifest.json", {manifest}},
            {"/feed/manifest.json.sig", {by.sign(manifest) + "\n"}},
            {"/feed/trackers-2026.txt", {list}}};
  }

  // A loopback HTTPS server with a leaf of the test's authority, answering `responses`.
  std::unique_ptr<testing::LoopbackHttpServer> serve(
      std::map<std::string, testing::LoopbackHttpServer::Response> responses) const {
    return std::make_unique<testing::LoopbackHttpServer>(made->leaf.string(), made->key.string(), std::move(responses));
  }

  std::unique_ptr<BlocklistCenter> centre(const testing::LoopbackHttpServer& server) {
    auto client = std::make_shared<const BlocklistFeed>(
        std::vector<std::string>{server.url("/feed/")}, signer.publicKey(),
        BlocklistFeed::curlFetch(authority.path() / "ca.pem"),
        std::map<std::string, std::vector<std::string>>{{"trackers", {server.url("/upstream/hosts")}}});
    BlocklistCenter::Setup setup{.directory = groupDir,
                                 .feed = std::move(client),
                                 .mainThread = main,
                                 .background = [this](std::function<void()> work) { jobs.push_back(std::move(work)); },
                                 .readAutoUpdate = [] { return false; },
                                 .storeAutoUpdate = [](bool) {},
                                 .nowText = [] { return std::string("28 Dec 2026, 18:30"); }};
    auto made = std::make_unique<BlocklistCenter>(std::move(setup));
    // As the filter client does: the file opened and sent with its digest; the filter installs it.
    made->indexSender = [this](const fs::path& file, const std::string& sha, std::int64_t) {
      const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      const auto installed = BlocklistIndexInstaller::install(fd, sha, filterDir);
      ::close(fd);
      EXPECT_TRUE(installed.has_value());
      ++installs;
    };
    return made;
  }

  void settle() {
    for (;;) {
      if (!jobs.empty()) {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        continue;
      }
      if (main->runPending() == 0) return;
    }
  }

  bool filterBlocks(const std::string& host) const {
    return BlocklistIndexInstaller::loadInstalled(filterDir).contains(host);
  }

  testing::BlocklistFolder authority;
  std::optional<testing::TestAuthority> made;
  testing::BlocklistFolder folder;
  fs::path groupDir = folder.path() / "group";
  fs::path filterDir = folder.path() / "filter";
  testing::FeedSigner signer;
  std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>(std::make_shared<ManualClock>());
  std::deque<std::function<void()>> jobs;
  int installs = 0;
};

TEST_F(BlocklistChain, ASignedListReachesTheFilterThroughVerifiedHTTPS) {
  const std::string list = "# hosts\n0.0.0.0 tracker.listed.test\n0.0.0.0 Metrics.Listed.Test\n";
  const auto server = serve(feed(signer, list));
  auto center = centre(*server);
  center->start(true);
  settle();
  EXPECT_FALSE(filterBlocks("tracker.listed.test"));
  center->update("trackers");
  settle();
  EXPECT_EQ(center->lastError(), std::nullopt);
  EXPECT_TRUE(filterBlocks("tracker.listed.test"));
  EXPECT_TRUE(filterBlocks("cdn.metrics.listed.test"));
  EXPECT_TRUE(filterBlocks("google-analytics.com")) << "the seed goes with the list";
  EXPECT_FALSE(filterBlocks("unlisted.test"));
  EXPECT_EQ(BlocklistIndexInstaller::storedDigest(filterDir), center->mergedIndex()->sha256);
}

TEST_F(BlocklistChain, WhatDoesNotVerifyInstallsNothingAndARefusalKeepsTheList) {
  testing::FeedSigner stranger;
  const std::string list = "0.0.0.0 tracker.listed.test\n";
  struct Case {
    const char* what;
    std::map<std::string, testing::LoopbackHttpServer::Response> answers;
    std::string error;
  };
  auto oversized = feed(signer, list);
  oversized["/feed/trackers-2026.txt"] = {.endless = 1 << 20};  // past 64 MiB while it streams
  const Case cases[] = {
      {"another key's signature", feed(stranger, list), std::string(BlocklistFeed::notVerifiedMessage)},
      {"a wrong digest", feed(signer, list, std::string(64, 'a')), std::string(BlocklistFeed::notVerifiedMessage)},
      {"an oversized list", oversized, std::string(BlocklistFeed::notVerifiedMessage)},
  };
  for (const Case& c : cases) {
    const auto server = serve(c.answers);
    auto center = centre(*server);
    center->start(true);
    settle();
    center->update("trackers");
    settle();
    EXPECT_EQ(center->lastError(), c.error) << c.what;
    EXPECT_FALSE(filterBlocks("tracker.listed.test")) << c.what;
  }

  // Installed once, then refused: the installed list stays in use.
  {
    const auto server = serve(feed(signer, list));
    auto center = centre(*server);
    center->start(true);
    settle();
    center->update("trackers");
    settle();
    ASSERT_TRUE(filterBlocks("tracker.listed.test"));
  }
  auto refusing = feed(signer, list);
  refusing["/feed/manifest.json"] = {"no", 403};
  const auto server = serve(refusing);
  auto center = centre(*server);
  center->start(true);
  settle();
  center->update("trackers");
  settle();
  EXPECT_TRUE(center->usesInstalledData());
  EXPECT_EQ(center->lastError(), std::nullopt);
  EXPECT_TRUE(filterBlocks("tracker.listed.test"));
}

}  // namespace
}  // namespace corvane
