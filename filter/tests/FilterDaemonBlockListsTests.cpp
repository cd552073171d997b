// The stand-in filter with no authorization to be had, as on a machine without polkit: the
// owner's application may add inbound blocks and trackers, never empty or replace those in force.
// Root only: the owner is a child of this test that becomes another user.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "FilterDaemonTestSupport.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"

namespace corvane {
namespace {

using testing::AppClient;
using testing::FilterDaemon;

constexpr uid_t owner = 3999301;

std::string frameOf(std::int64_t id, const std::string& method, json::Value args) {
  const std::string body = json::write(json::Value{{"id", id}, {"method", method}, {"args", std::move(args)}});
  const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
  return std::string(reinterpret_cast<const char*>(&length), 4) + body;
}

// The replies the owner's process gets to `frames`, in order (the reply values' texts, one a
// line); it registers first. Only calls safe after a fork in the child.
std::vector<std::string> askAsOwner(const std::filesystem::path& socket, const std::vector<std::string>& frames) {
  std::string sent = frameOf(1, "registerWithReply:", json::Value::array());
  for (const std::string& frame : frames) sent += frame;
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    // As the owner's set-group-ID application: its own group, and the client group at connect.
    if (::setresgid(owner, ::getgid(), ::getgid()) != 0 || ::setuid(owner) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    if (::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size())) ::_exit(4);
    // Until every request is answered; events may come between the replies.
    char buffer[65536];
    std::size_t have = 0;
    std::size_t replies = 0;
    std::size_t at = 0;
    while (replies < frames.size() + 1 && have < sizeof buffer) {
      const ssize_t n = ::recv(fd, buffer + have, sizeof buffer - have, 0);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
      while (have >= at + 4) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(buffer[at + i]);
        if (have < at + 4 + length) break;
        if (::memmem(buffer + at + 4, length, "\"reply\"", 7) != nullptr) ++replies;
        at += 4 + length;
      }
    }
    if (::write(ends[1], buffer, have) != static_cast<ssize_t>(have)) ::_exit(5);
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2 no other user, 3 no connection, 4 not sent, 5 not handed";
  // Events may come between the replies; only the replies, by id, are kept.
  std::vector<std::string> replies(frames.size() + 1);
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[at + i]);
    const json::Value frame = json::parse(bytes.substr(at + 4, length)).value_or(json::Value());
    at += 4 + length;
    const std::int64_t id = frame.value("id", std::int64_t{0});
    if (frame.contains("reply") && id >= 1 && static_cast<std::size_t>(id) <= replies.size()) {
      replies[static_cast<std::size_t>(id) - 1] = json::write(frame["reply"]);
    }
  }
  return replies;
}

json::Value strings(const std::vector<std::string>& names) {
  json::Value list = json::Value::array();
  for (const std::string& name : names) list.push_back(name);
  return json::Value::array({list});
}

json::Value blocks(const std::vector<std::uint16_t>& ports) {
  std::vector<InboundBlockList::Entry> entries;
  for (std::uint16_t port : ports) entries.push_back({port, TransportProtocol::tcp, std::nullopt});
  return json::Value::array({json::writeRecords(entries, json::DateForm::referenceSeconds)});
}

TEST(FilterDaemonBlockListsTest, WithoutAuthorizationTheOwnerAddsBlocksButNeverEmptiesOrReplacesThem) {
  if (auto why = testing::unlessRootOwnedProgram("the owner's process is a child that becomes another user")) {
    GTEST_SKIP() << *why;
  }
  testing::TempFolder folder;
  FilterDaemon daemon(folder.path(), FilterDaemon::Options{"stand-in", "", {"CORVANE_TEST_AUTHORIZATION=unavailable"}});
  testing::declareApplication(daemon);
  std::ofstream(daemon.etc / "filter.json") << R"({"ownerUID": )" << owner << "}";
  ::chmod((daemon.etc / "filter.json").c_str(), 0644);
  // The owner reaches the service socket through the test's folders, and writes none of them.
  ::chmod(folder.path().c_str(), 0711);
  ::chmod(daemon.run.c_str(), 0711);
  ASSERT_TRUE(daemon.waitForService()) << daemon.log();

  // Root turns both blockings on with lists of its own: root is never asked.
  {
    AppClient root(daemon.serviceSocket());
    ASSERT_EQ(root.call("registerWithReply:"), json::Value(true));
    json::Result<FilterSettings> settings = json::from<FilterSettings>(root.call("fetchSettingsWithReply:"));
    ASSERT_TRUE(settings.has_value());
    settings->blockInbound = true;
    settings->blockTrackers = true;
    ASSERT_EQ(root.call("updateSettings:withReply:", json::Value::array({json::to(*settings)})), json::Value(true));
    ASSERT_EQ(root.call("updateInboundBlocks:withReply:", blocks({22})), json::Value(true));
    ASSERT_EQ(root.call("updateTrackerList:withReply:", strings({"ads.example", "pixel.example"})), json::Value(true));
  }

  const std::vector<std::string> replies = askAsOwner(
      daemon.serviceSocket(),
      {frameOf(2, "updateInboundBlocks:withReply:", blocks({})),
       frameOf(3, "updateTrackerList:withReply:", strings({"other.example"})),
       frameOf(4, "updateTrackerList:withReply:", strings({})),
       frameOf(5, "updateInboundBlocks:withReply:", blocks({22, 8080})),
       frameOf(6, "updateTrackerList:withReply:", strings({"ads.example", "pixel.example", "beacon.example"}))});
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_EQ(replies[0], "true") << "registered" << daemon.log();
  EXPECT_EQ(replies[1], "false") << "the inbound blocks emptied";
  EXPECT_EQ(replies[2], "false") << "the tracker list replaced";
  EXPECT_EQ(replies[3], "false") << "the tracker list emptied";
  EXPECT_EQ(replies[4], "true") << "an inbound block added";
  EXPECT_EQ(replies[5], "true") << "a tracker added";
  const std::string log = daemon.log();
  EXPECT_NE(log.find("updateInboundBlocks(_:withReply:) refused"), std::string::npos) << log;
  EXPECT_NE(log.find("updateTrackerList(_:withReply:) refused"), std::string::npos) << log;
  // What the filter keeps for its next start is the list with the block added.
  std::ifstream kept(daemon.group / "inbound-blocks.json");
  const std::string stored{std::istreambuf_iterator<char>(kept), {}};
  EXPECT_NE(stored.find("8080"), std::string::npos) << stored;
  EXPECT_NE(stored.find("22"), std::string::npos) << stored;
}

}  // namespace
}  // namespace corvane
