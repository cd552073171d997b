// The DNS helper daemon's hosts requests through its IPC, on a hosts file of the test's own (the
// hosts path is a setting). Root only: the daemon vouches only for root's programs.

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "DNSHelperTestSupport.hpp"
#include "Eventually.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "Undumpable.hpp"
#include "corvane/dnshelper/HostsStore.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"

extern char** environ;

namespace corvane {
namespace {

// One request and its reply; null when the connection closed first.
json::Value call(int fd, std::int64_t id, const std::string& method, json::Value args = json::Value::array()) {
  const std::string reply = testing::exchangeWithDNSHelper(fd, id, method, args);
  if (reply.empty()) return nullptr;
  const json::Value value = json::parse(reply).value_or(json::Value(nullptr));
  return value.is_object() && value.contains("reply") ? value["reply"] : json::Value(nullptr);
}

class DNSHelperDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRootOwnedProgram("The DNS helper's peers need root")) GTEST_SKIP() << *why;
    testing::becomeUndumpable();
    // Others may reach the socket (the refused user's test), never write the folders.
    ::chmod(folder.path().c_str(), 0711);
    testing::makeDNSHelperFolders(folder.path());
    ::chmod((folder / "run").c_str(), 0755);
    writeFileAtomically(hosts, original, 0644);

    ASSERT_EQ(
        testing::spawnDNSHelper(daemon, testing::dnsHelperEnvironment(folder.path(), hosts, {}), folder / "daemon.log"),
        0);
    ASSERT_TRUE(testing::eventually([&] {
      connection = testing::connectToDNSHelper(socket);
      return static_cast<bool>(connection);
    }));
  }
  void TearDown() override {
    if (daemon > 0) {
      ::kill(daemon, SIGTERM);
      ::waitpid(daemon, nullptr, 0);
    }
  }
  std::string contents() const { return readFile(hosts).value_or("<unreadable>"); }

  testing::TempFolder folder;
  std::filesystem::path hosts = folder / "hosts";
  std::filesystem::path socket = folder / "run" / "quillot.corvane.dnshelper.sock";
  const std::string original = "127.0.0.1\tlocalhost\n10.0.0.5 nas\n";
  pid_t daemon = -1;
  FileDescriptor connection;
};

TEST_F(DNSHelperDaemonTest, WritesListsAndRestoresThroughItsService) {
  ASSERT_EQ(call(connection.get(), 1, "helloWithReply:"), 1);
  const json::Value request = json::to(HostsChangeRequest{
      HostsStore::digest(original), {HostsEntry{"0.0.0.0", {"ads.example"}, std::nullopt, true}}, {}});
  const json::Value written = call(connection.get(), 2, "applyHosts:withReply:", json::Value::array({request}));
  EXPECT_EQ(written, json::to(DNSHelperReply{true, std::nullopt, HostsStore::digest(contents())}));
  EXPECT_NE(contents().find("0.0.0.0\tads.example"), std::string::npos);

  // The same request again: its digest is stale now.
  EXPECT_EQ(call(connection.get(), 3, "applyHosts:withReply:", json::Value::array({request})),
            json::to(DNSHelperReply::failure("The hosts file changed since it was read. Reload and try again.")));
  EXPECT_EQ(call(connection.get(), 4, "applyHosts:withReply:", json::Value::array({"not a request"})),
            json::to(DNSHelperReply::failure("Malformed hosts request.")));

  const json::Value backups = call(connection.get(), 5, "listHostsBackupsWithReply:");
  ASSERT_TRUE(backups.is_array());
  ASSERT_EQ(backups.size(), 1u);
  const std::string name = backups[0].value("name", "");
  EXPECT_EQ(backups[0].value("lineCount", 0), 2);
  // The application previews a backup by reading it by name.
  struct ::stat info {};
  ASSERT_EQ(::stat((folder / "system").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0711u);

  EXPECT_EQ(call(connection.get(), 6, "restoreHostsBackup:expectedDigest:withReply:",
                 json::Value::array({"../hosts", HostsStore::digest(contents())})),
            json::to(DNSHelperReply::failure("That is not a Corvane hosts backup.")));
  EXPECT_EQ(call(connection.get(), 7, "restoreHostsBackup:expectedDigest:withReply:",
                 json::Value::array({name, HostsStore::digest(contents())})),
            json::to(DNSHelperReply{true, std::nullopt, HostsStore::digest(original)}));
  EXPECT_EQ(contents(), original);
}

// Another user without the client group cannot even connect: the socket is root's and the
// group's (0660), so the kernel refuses it. With the group (another user's set-group-ID
// application) it connects and is refused as it is accepted.
TEST_F(DNSHelperDaemonTest, AnotherUserIsRefused) {
  struct ::stat info {};
  ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(info.st_gid, ::getgid()) << "the group standing for corvane-client";
  // 0 refused, 1 answered, 2 no other user, 3 no connection (13: refused by the kernel).
  const auto tryAs = [&](gid_t group) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(65534) != 0) ::_exit(2);
      FileDescriptor fd = testing::connectToDNSHelper(socket);
      if (!fd) ::_exit(errno == EACCES ? 13 : 3);
      ::_exit(call(fd.get(), 1, "helloWithReply:").is_null() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return WEXITSTATUS(status);
  };
  EXPECT_EQ(tryAs(65534), 13) << "0 refused, 1 answered, 2 no other user, 3 no connection, 13 kernel refused";
  EXPECT_EQ(tryAs(::getgid()), 0) << "0 refused, 1 answered, 2 no other user, 3 no connection, 13 kernel refused";
  std::ifstream log(folder / "daemon.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("user 65534 is neither root nor the owner"), std::string::npos) << text;
  EXPECT_EQ(contents(), original);
}

// Root's own program, connecting with another group than the one standing for corvane-client
// here (this test's), is refused as the filter refuses it: it is not the installed application.
TEST_F(DNSHelperDaemonTest, APeerWithoutTheClientGroupIsRefused) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0) ::_exit(2);
    FileDescriptor fd = testing::connectToDNSHelper(socket);
    if (!fd) ::_exit(3);
    ::_exit(call(fd.get(), 1, "helloWithReply:").is_null() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "0 refused, 1 answered, 2 no other group, 3 no connection";
  std::ifstream log(folder / "daemon.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("client refused, pid " + std::to_string(child) +
                      ": it does not run with the group corvane-client (it connected with group 65534)"),
            std::string::npos)
      << text;
  EXPECT_EQ(contents(), original);
}

}  // namespace
}  // namespace corvane
