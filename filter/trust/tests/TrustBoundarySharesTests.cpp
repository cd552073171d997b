// Another user's floods against the owner's use of the filter, with the installed filter judging
// real traffic in network namespaces of the test's own: a flood of asked connections takes only
// that user's share of the prompt table (one program's flood only the place of its one prompt,
// its flows waiting behind it), so the owner's next asked connection is still prompted
// (and shown before that user's backlog) and answered; and a flood of connects on the filter's
// service socket is refused by the kernel (the socket is root's and the client group's alone), so
// every try of the owner's corvanectl and of the owner's application gets its role. Root only.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TrustBoundaryFixture.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::trust::Program;
using testing::trust::serverAddress;

constexpr std::uint16_t allowedPort = 7201;
// The flood's questions: one port each, where nothing listens.
constexpr int floodFirstPort = 20000;
constexpr int floodCount = 300;
// Processes flooding the service socket, and for how long at most.
constexpr int serviceFlooders = 8;
constexpr int serviceFloodSeconds = 90;
// Descriptors the flood may add to the filter's at most: the connections root and the owner may
// hold at once (48 each), and some slack.
constexpr std::size_t floodDescriptorSlack = 2 * 48 + 32;

// The open descriptors of a process.
std::size_t descriptorsOf(pid_t pid) {
  std::size_t count = 0;
  std::error_code error;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

class TrustBoundarySharesTest : public testing::trust::TrustBoundaryTest {
 protected:
  void stopServers() override {
    floods_.clear();
    counting_.reset();
  }

  // A second's flood of connects on `socket` by `user`: every one refused by the kernel (the
  // socket is root's and the client group's alone), none connected.
  bool floodKeptOut(const testing::trust::TestUser& user, const fs::path& socket) {
    std::vector<std::string> words =
        inClientNamespace(user, {CORVANE_TEST_FLOOD_EXECUTABLE, "service", socket.string(), "1"});
    Program run(words, productEnvironment(user), freshFile("short-flood"));
    if (run.wait(20s) != 0) {
      ADD_FAILURE() << "the short flood failed: " << run.errorOutput();
      return false;
    }
    const std::string output = run.output();
    EXPECT_TRUE(output.starts_with("connected 0 full 0 refused ")) << output;
    EXPECT_NE(output, "connected 0 full 0 refused 0\n") << "the flood made no connect";
    return output.starts_with("connected 0 full 0 refused ") && output != "connected 0 full 0 refused 0\n";
  }

  // The other user's flood program, started inside the client namespace.
  Program& flood(std::vector<std::string> words) {
    std::vector<std::string> all = inClientNamespace(other_, {CORVANE_TEST_FLOOD_EXECUTABLE});
    all.insert(all.end(), words.begin(), words.end());
    floods_.push_back(
        std::make_unique<Program>(all, std::vector<std::string>{"PATH=/usr/bin:/bin"}, freshFile("flood")));
    return *floods_.back();
  }

  // A prompt event about the owner's connect-a to the allowed port, from `client`.
  std::optional<json::Value> ownersPrompt(testing::AppClient& client) {
    return client.event("promptRequest:", [&](const json::Value& frame) {
      const json::Value& request = frame["args"][0];
      return request["event"]["app"].value("path", "") == connectProgram_.string() &&
             request["event"]["remote"].value("port", 0) == allowedPort;
    });
  }

  std::optional<testing::CountingServer> counting_;
  std::vector<std::unique_ptr<Program>> floods_;
};

// The other user holds 300 connections waiting on prompts, to ports of their own; the owner's
// connection asked next is prompted with its user and, for a client that registers now, before
// the other user's; answered allow over the service, it completes.
TEST_F(TrustBoundarySharesTest, DuringAnotherUsersFloodOfAskedConnectionsTheOwnersIsPromptedAndAnswered) {
  counting_.emplace(namespaces_->server.name(), serverAddress, allowedPort);
  ASSERT_TRUE(counting_->ok());
  ASSERT_NO_FATAL_FAILURE(startFilter({}));

  Program& asking =
      flood({"connects", serverAddress, std::to_string(floodFirstPort), std::to_string(floodCount), "120000"});
  // The flood has reached its limit once the filter refuses its questions unasked: the program's
  // prompt holds its most flows, or the user's share is full.
  ASSERT_TRUE(testing::eventually(
      [&] {
        const std::string log = daemon_->log();
        return log.find("prompt table full") != std::string::npos ||
               log.find("prompt share of user " + std::to_string(other_.uid) + " full") != std::string::npos ||
               log.find("|uid " + std::to_string(other_.uid) + " holds its most flows") != std::string::npos;
      },
      20ms, 60s))
      << asking.output() << asking.errorOutput() << daemon_->log();

  Program asker(inClientNamespace(owner_, {connectProgram_.string(), "tcp", serverAddress, std::to_string(allowedPort),
                                           "1", "1", "20000"}),
                {"PATH=/usr/bin:/bin"}, freshFile("asker"));
  const std::optional<json::Value> prompt = ownersPrompt(*control_);
  ASSERT_TRUE(prompt.has_value()) << "the owner's connection was not asked about" << daemon_->log();
  const json::Value& request = (*prompt)["args"][0];
  EXPECT_EQ(request.value("uid", json::Value()), json::Value(owner_.uid)) << request.dump();
  EXPECT_TRUE(asker.running()) << "the connection was not held for the prompt";

  // A client that registers now is shown the open prompts, the owner's first.
  std::optional<testing::AppClient> late;
  ASSERT_TRUE(connectAsClient(late));
  ASSERT_EQ(late->call("registerWithReply:"), json::Value(true));
  const std::optional<json::Value> first = late->event("promptRequest:");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)["args"][0].value("id", ""), request.value("id", "")) << (*first).dump();

  json::Value args = json::Value::array();
  args.push_back(request.value("id", ""));
  args.push_back(json::Value{{"verdict", "allow"}, {"scope", "once"}, {"granularity", "appHostAndPort"}});
  control_->message("respondToPrompt:decision:", std::move(args));
  EXPECT_EQ(asker.wait(30s), 0) << asker.output() << daemon_->log();
  EXPECT_TRUE(asker.output().starts_with("connected 1 refused 0")) << asker.output();
  EXPECT_EQ(counting_->acceptedOnce(1), 1u);
}

// Eight processes of the other user connect to the service socket in a loop while the owner's
// corvanectl reads the Inspector's status five times and the owner's application starts: each
// gets its role, the filter's descriptors stay few, and the flood was still on at the end.
TEST_F(TrustBoundarySharesTest, DuringAnotherUsersConnectFloodOnTheServiceTheOwnersClientsConnect) {
  ASSERT_NO_FATAL_FAILURE(startFilter({}));
  const std::size_t before = descriptorsOf(daemon_->pid);
  // Every name the filter listens on (clients of the same build try the versioned one first).
  std::vector<fs::path> sockets;
  for (const fs::directory_entry& entry : fs::directory_iterator(daemon_->run)) {
    if (entry.is_socket()) sockets.push_back(entry.path());
  }
  ASSERT_FALSE(sockets.empty());
  for (int i = 0; i < serviceFlooders; ++i) {
    flood({"service", sockets[static_cast<std::size_t>(i) % sockets.size()].string(),
           std::to_string(serviceFloodSeconds)});
  }
  // The flood is under way before the owner's first try (a short one of its own has ended).
  ASSERT_TRUE(floodKeptOut(other_, sockets.front()));

  std::size_t most = 0;
  const testing::trust::StagedInstall& staged = testing::trust::stagedInstall();
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::vector<std::string> status = inClientNamespace(owner_, {staged.corvanectl.string(), "inspector", "status"});
    Program read(status, productEnvironment(owner_), freshFile("status"));
    // The filter's descriptors, looked at while corvanectl connects.
    testing::eventually(
        [&] {
          most = std::max(most, descriptorsOf(daemon_->pid));
          return !read.running();
        },
        20ms, 20s);
    EXPECT_EQ(read.wait(20s), 0) << "try " << attempt << ": " << read.errorOutput();
    most = std::max(most, descriptorsOf(daemon_->pid));
  }

  Program application(inClientNamespace(owner_, {staged.application.string()}), productEnvironment(owner_),
                      freshFile("application"));
  EXPECT_TRUE(daemon_->waitForLog("client accepted, pid " + std::to_string(application.pid()) + ", role app"))
      << application.errorOutput() << daemon_->log().substr(0, 4000);
  most = std::max(most, descriptorsOf(daemon_->pid));

  for (const auto& flooder : floods_) EXPECT_TRUE(flooder->running()) << "a flood ended before the owner's tries";
  // The kernel refused every connect of the flood: the filter never accepted one to close.
  EXPECT_EQ(daemon_->log().find("user " + std::to_string(other_.uid) + " is neither root nor the owner"),
            std::string::npos)
      << daemon_->log();
  // Every refused connection is closed as it is accepted: the flood leaves the filter's
  // descriptors as they were, give or take the connections it may hold at once.
  EXPECT_LT(most, before + floodDescriptorSlack) << "before the flood: " << before;
}

// Another user's programs, and the owner's own programs that are not the set-group-ID ones, cannot
// connect to the filter's service sockets at all: the kernel refuses them before the backlog, so a
// flood of theirs takes no place there that root's and the owner's clients need.
TEST_F(TrustBoundarySharesTest, ProgramsWithoutTheClientGroupCannotConnectToTheService) {
  ASSERT_NO_FATAL_FAILURE(startFilter({}));
  std::size_t tried = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(daemon_->run)) {
    if (!entry.is_socket()) continue;
    SCOPED_TRACE(entry.path().string());
    struct ::stat info {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, testing::trust::stagedInstall().clientGid);
    EXPECT_TRUE(floodKeptOut(other_, entry.path()));
    EXPECT_TRUE(floodKeptOut(owner_, entry.path()));
    ++tried;
  }
  EXPECT_GT(tried, 0u);
  const std::string log = daemon_->log();
  EXPECT_EQ(log.find("is neither root nor the owner"), std::string::npos) << log;
}

}  // namespace
}  // namespace corvane
