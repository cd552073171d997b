// The hosts file names hosts for every user of the computer, and the resolvers answer every user's
// lookups: the owner's application changes either only with the system's authorization for its
// process. The daemon runs with a system bus that is
// not there, so no authorization can be had; root still changes the file. Root only: the daemon
// vouches only for root's programs, and the owner's process is a child that becomes another user.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "corvane/shared/resolver/ResolverRecords.hpp"

extern char** environ;

namespace corvane {
namespace {

constexpr uid_t owner = 3999101;

// One request and its reply's text; empty when the connection closed first. Safe after a fork.
std::string call(int fd, const std::string& method, const json::Value& args) {
  return testing::exchangeWithDNSHelper(fd, 1, method, args);
}

class HostsAuthorizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRootOwnedProgram("The DNS helper's peers need root")) GTEST_SKIP() << *why;
    testing::becomeUndumpable();
    ::chmod(folder.path().c_str(), 0711);
    testing::makeDNSHelperFolders(folder.path());
    ::chmod((folder / "run").c_str(), 0755);
    std::ofstream(folder / "etc" / "filter.json") << R"({"ownerUID": )" << owner << "}";
    ::chmod((folder / "etc" / "filter.json").c_str(), 0644);
    writeFileAtomically(hosts, original, 0644);
    writeFileAtomically(resolvConf, originalResolvConf, 0644);

    ASSERT_EQ(testing::spawnDNSHelper(
                  daemon,
                  testing::dnsHelperEnvironment(folder.path(), hosts,
                                                {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (folder / "no-bus").string(),
                                                 // No NetworkManager and no resolved: the plain file holds the servers.
                                                 "CORVANE_RESOLV_CONF=" + resolvConf.string()}),
                  folder / "daemon.log"),
              0);
    ASSERT_TRUE(testing::eventually([&] { return static_cast<bool>(testing::connectToDNSHelper(socket)); }));
  }
  void TearDown() override {
    if (daemon > 0) {
      ::kill(daemon, SIGTERM);
      ::waitpid(daemon, nullptr, 0);
    }
  }

  // The reply the owner's process gets to one request: a child that becomes the owner connects
  // and asks, and hands the reply's text back.
  std::string askAsOwner(const std::string& method, const json::Value& args) {
    int ends[2];
    if (::pipe(ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ends[0]);
      // As the owner's set-group-ID application: the owner's own group, and the client group at connect.
      if (::setresgid(owner, ::getgid(), ::getgid()) != 0 || ::setuid(owner) != 0) ::_exit(2);
      FileDescriptor fd = testing::connectToDNSHelper(socket);
      if (!fd) ::_exit(3);
      const std::string reply = call(fd.get(), method, args);
      const bool written = ::write(ends[1], reply.data(), reply.size()) == static_cast<ssize_t>(reply.size());
      ::_exit(written ? 0 : 4);
    }
    ::close(ends[1]);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
      reply.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2 no other user, 3 no connection, 4 no reply";
    return reply;
  }

  std::string contents() const { return readFile(hosts).value_or("<unreadable>"); }
  std::string resolvers() const { return readFile(resolvConf).value_or("<unreadable>"); }
  std::string log() const { return readFile(folder / "daemon.log").value_or(""); }

  testing::TempFolder folder;
  std::filesystem::path hosts = folder / "hosts";
  std::filesystem::path resolvConf = folder / "resolv.conf";
  const std::string originalResolvConf = "nameserver 192.0.2.53\noptions edns0\n";
  std::filesystem::path socket = folder / "run" / "quillot.corvane.dnshelper.sock";
  const std::string original = "127.0.0.1\tlocalhost\n10.0.0.5 nas\n";
  pid_t daemon = -1;
};

const std::string refused =
    "The hosts file was not changed: it names hosts for every user of this computer, and the system could not ask "
    "for the owner's authorization.";

TEST_F(HostsAuthorizationTest, TheOwnersChangesOfTheHostsFileNeedTheSystemsAuthorization) {
  // A backup to restore, written by root, who is never asked.
  FileDescriptor root = testing::connectToDNSHelper(socket);
  const json::Value added = json::to(HostsChangeRequest{
      HostsStore::digest(original), {HostsEntry{"0.0.0.0", {"ads.example"}, std::nullopt, true}}, {}});
  const std::string rootReply = call(root.get(), "applyHosts:withReply:", json::Value::array({added}));
  ASSERT_NE(rootReply.find("\"ok\":true"), std::string::npos) << rootReply;
  EXPECT_TRUE(testing::eventually([&] {
    return log().find("listening on quillot.corvane.dnshelper") != std::string::npos;
  })) << log();
  EXPECT_NE(log().find("hosts written, 1 managed entries, 0 user edits"), std::string::npos) << log();
  const std::string written = contents();
  ASSERT_NE(written.find("0.0.0.0\tads.example"), std::string::npos);
  const json::Value backups = json::parse(call(root.get(), "listHostsBackupsWithReply:", json::Value::array()))
                                  .value_or(json::Value())
                                  .value("reply", json::Value::array());
  ASSERT_EQ(backups.size(), 1u);

  struct Case {
    const char* name;
    std::string method;
    json::Value args;
  };
  const Case cases[] = {
      {"lines added", "applyHosts:withReply:",
       json::Value::array(
           {json::to(HostsChangeRequest{HostsStore::digest(written),
                                        {HostsEntry{"0.0.0.0", {"ads.example"}, std::nullopt, true},
                                         HostsEntry{"203.0.113.7", {"bank.example"}, std::nullopt, true}},
                                        {}})})},
      {"the managed lines removed", "applyHosts:withReply:",
       json::Value::array({json::to(HostsChangeRequest{HostsStore::digest(written), {}, {}})})},
      {"a line of the user's turned off", "applyHosts:withReply:",
       json::Value::array({json::to(
           HostsChangeRequest{HostsStore::digest(written),
                              {HostsEntry{"0.0.0.0", {"ads.example"}, std::nullopt, true}},
                              {HostsUserEdit{1, "10.0.0.5 nas", HostsUserEdit::SetEnabled{false}}}})})},
      {"a backup put back", "restoreHostsBackup:expectedDigest:withReply:",
       json::Value::array({backups[0].value("name", ""), HostsStore::digest(written)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reply = askAsOwner(c.method, c.args);
    const json::Value value = json::parse(reply).value_or(json::Value()).value("reply", json::Value());
    EXPECT_EQ(value, json::to(DNSHelperReply::failure(refused))) << reply;
    EXPECT_EQ(contents(), written);
  }
  EXPECT_NE(log().find("hosts change refused"), std::string::npos) << log();
  EXPECT_EQ(log().find("hosts restored from"), std::string::npos) << "a refused restore is no restore";
  // What changes nothing is answered as before.
  const std::string listed = askAsOwner("listHostsBackupsWithReply:", json::Value::array());
  EXPECT_NE(listed.find(backups[0].value("name", "")), std::string::npos) << listed;
  // Root's restore is logged with the backup's name.
  const std::string name = backups[0].value("name", "");
  const std::string restored =
      call(root.get(),
           "restoreHostsBackup:expectedDigest:withReply:", json::Value::array({name, HostsStore::digest(written)}));
  ASSERT_NE(restored.find("\"ok\":true"), std::string::npos) << restored;
  EXPECT_TRUE(testing::eventually([&] { return log().find("hosts restored from " + name) != std::string::npos; }))
      << log();
}

TEST_F(HostsAuthorizationTest, TheOwnersChangesOfTheResolversNeedTheSystemsAuthorization) {
  const DNSApplyRequest quad9{{"1"}, {"9.9.9.9"}, {}};
  const DNSApplyRequest attackers{{"1"}, {"203.0.113.53"}, {}};
  const json::Value ok = json::to(DNSHelperReply{true, std::nullopt, std::nullopt});
  const auto reply = [](const std::string& text) {
    return json::parse(text).value_or(json::Value()).value("reply", json::Value());
  };
  // Root, who is never asked, sets servers so that there are originals to put back.
  FileDescriptor root = testing::connectToDNSHelper(socket);
  ASSERT_EQ(reply(call(root.get(), "applyResolver:withReply:", json::Value::array({json::to(quad9)}))), ok);
  const std::string applied = resolvers();
  ASSERT_NE(applied.find("nameserver 9.9.9.9"), std::string::npos) << applied;

  const std::string resolverRefused =
      "The DNS servers were not changed: they answer for every user of this computer, and the system could not "
      "ask for the owner's authorization.";
  struct Case {
    const char* name;
    std::string method;
    json::Value args;
  };
  const Case cases[] = {
      {"other servers", "applyResolver:withReply:", json::Value::array({json::to(attackers)})},
      {"the originals put back", "restoreOriginalDNSWithReply:", json::Value::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = askAsOwner(c.method, c.args);
    EXPECT_EQ(reply(text), json::to(DNSHelperReply::failure(resolverRefused))) << text;
    EXPECT_EQ(resolvers(), applied);
  }
  EXPECT_NE(log().find("resolver change refused"), std::string::npos) << log();
  EXPECT_NE(log().find("resolver restore refused"), std::string::npos) << log();
  // Reading the watchdog changes nothing and is answered as before; root's restore still works.
  EXPECT_NE(askAsOwner("fetchWatchdogStatusWithReply:", json::Value::array()).find("\"reply\""), std::string::npos);
  EXPECT_EQ(reply(call(root.get(), "restoreOriginalDNSWithReply:", json::Value::array())), ok);
  EXPECT_EQ(resolvers(), originalResolvConf);
}

}  // namespace
}  // namespace corvane
