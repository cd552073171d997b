// A real Redis conversation through the filter's Inspector: redis-server from Debian in the server
// namespace with a password, the real redis-cli (a watched copy) in the client namespace, RESP 2
// and RESP 3. The raw session read back over the filter's service decodes into the conversation's
// rows, in order, with the password nowhere in them. Root only; skips without the Debian packages.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "InspectorDaemonTestSupport.hpp"
#include "corvane/shared/inspector/RawCapture.hpp"
#include "corvane/shared/inspector/RawMessageRow.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace testing::inspectornet;
using namespace std::chrono_literals;

const fs::path redisServer = "/usr/bin/redis-server";
const fs::path redisClient = "/usr/bin/redis-cli";
const std::string password = "pw-" + std::to_string(::getpid()) + "-never-shown";

class RedisCaptureTest : public testing::InspectorDaemonTest {
 protected:
  void SetUp() override {
    InspectorDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!fs::exists(redisServer) || !fs::exists(redisClient)) {
      GTEST_SKIP() << "redis-server and redis-cli are not installed (scripts/bootstrap installs them)";
    }
    client_ = folder_ / "bin" / "redis-cli-watched";
    testing::writeBytes(client_, testing::readBytes(redisClient));
    ::chmod(client_.c_str(), 0755);
    std::ofstream(folder_ / "filter" / "group" / "rules.json")
        << RuleStore::encodeFile({testing::rule(AppMatcher::path(client_.string()), std::nullopt, Verdict::allow)})
               .value();
    // No file of its own anywhere but the test's folder; in the foreground, so the child is it.
    fs::create_directories(folder_ / "redis");
    server_.emplace("/usr/sbin/ip",
                    std::vector<std::string>{"netns", "exec", namespaces_->server.name(), redisServer.string(),
                                             "--bind", serverAddress, "--port", std::to_string(rawPort),
                                             "--requirepass", password, "--save", "", "--appendonly", "no", "--dir",
                                             (folder_ / "redis").string(), "--daemonize", "no", "--logfile",
                                             (folder_ / "redis" / "log").string()});
    server_->release();
    ASSERT_TRUE(testing::eventually([&] { return cli(namespaces_->server.name(), redisClient, {"PING"}) == "PONG\n"; },
                                    10ms))
        << "redis-server did not answer";
  }

  void stopServers() override { server_.reset(); }

  // What redis-cli printed for `command` inside `ns`, or its complaint.
  std::string cli(const std::string& ns, const fs::path& program, const std::vector<std::string>& command,
                  const std::vector<std::string>& options = {}) {
    std::vector<std::string> words{"netns", "exec", ns, program.string(), "-h", serverAddress, "-p",
                                   std::to_string(rawPort), "-a", password, "--no-auth-warning"};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), command.begin(), command.end());
    SubprocessOptions limits;
    limits.timeLimit = 20s;
    const auto result = Subprocess::run("/usr/sbin/ip", words, limits);
    if (!result) return "redis-cli did not run: " + result.error().message;
    if (!result->succeeded()) return "redis-cli failed: " + result->errorOutput + result->output;
    return result->output;
  }

  // The rows of each complete raw session of the watched client, in the order they were made.
  std::vector<std::vector<RawMessageRow>> conversations(std::size_t count) {
    std::vector<std::vector<RawMessageRow>> found;
    for (int attempt = 0; attempt < 500 && found.size() < count; ++attempt) {
      found.clear();
      for (const InspectorSession& s : sessions()) {
        if (s.app.path != client_.string() || s.phase != SessionPhase::complete || !s.raw) continue;
        const RawProtocol protocol = rawMessageProtocol(s.raw->detected, s.remote.port);
        EXPECT_EQ(protocol, RawProtocol::redis);
        found.push_back(RawMessageRow::rows(*s.raw, protocol).value_or(std::vector<RawMessageRow>{}));
      }
      if (found.size() < count) std::this_thread::sleep_for(10ms);
    }
    return found;
  }

  static std::vector<std::string> texts(const std::vector<RawMessageRow>& rows) {
    std::vector<std::string> out;
    for (const RawMessageRow& row : rows) out.push_back(row.text);
    return out;
  }

  fs::path client_;
  std::optional<testing::ChildProcess> server_;
};

TEST_F(RedisCaptureTest, ARealConversationDecodesInOrderWithThePasswordHidden) {
  startDaemon();
  inspectWatchedProgram({client_});
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();

  ASSERT_EQ(cli(namespaces_->client.name(), client_, {"SET", "greeting", "hello world"}), "OK\n") << daemon_->log();
  ASSERT_EQ(cli(namespaces_->client.name(), client_, {"GET", "greeting"}, {"-3"}), "hello world\n")
      << daemon_->log();
  const auto found = conversations(2);
  ASSERT_EQ(found.size(), 2u) << daemon_->log();

  for (const auto& rows : found) {
    for (const RawMessageRow& row : rows) {
      EXPECT_EQ(row.text.find(password), std::string::npos) << row.text;
      EXPECT_NE(row.tone, WireMessage::Tone::error) << row.text;
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
      EXPECT_LE(rows[i - 1].offset, rows[i].offset) << "rows out of conversation order";
    }
  }
  // RESP 2: the login and the command, each followed by its answer.
  EXPECT_EQ(texts(found[0]), (std::vector<std::string>{"AUTH (hidden)", "+OK", "SET greeting hello world", "+OK"}));
  for (std::size_t i = 0; i < found[0].size(); ++i) {
    EXPECT_EQ(found[0][i].direction, i % 2 == 0 ? FrameDirection::sent : FrameDirection::received) << i;
  }
  // RESP 3: the client's HELLO after its login, answered with a map; the reply as a blob string.
  const std::vector<std::string> second = texts(found[1]);
  ASSERT_EQ(second.size(), 6u) << ::testing::PrintToString(second);
  EXPECT_EQ(second[0], "AUTH (hidden)");
  EXPECT_EQ(second[2], "HELLO 3");
  EXPECT_TRUE(second[3].starts_with("%7 {server: redis, version: ")) << second[3];
  EXPECT_NE(second[3].find("proto: 3"), std::string::npos) << second[3];
  EXPECT_EQ(second[4], "GET greeting");
  EXPECT_EQ(second[5], "$11 hello world");
}

}  // namespace
}  // namespace corvane
