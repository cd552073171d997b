// The hosts file names hosts for every user of the computer: the owner's application changes it
// only with the system's authorization for its process. The daemon runs with a system bus that is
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

#include "Eventually.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "Undumpable.hpp"
#include "corvane/dnshelper/HostsStore.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/AtomicFile.hpp"

extern char** environ;

namespace corvane {
namespace {

constexpr uid_t owner = 3999101;

FileDescriptor connectTo(const std::filesystem::path& socket) {
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return FileDescriptor();
  return fd;
}

// One request and its reply's text; empty when the connection closed first. Safe after a fork.
std::string call(int fd, const std::string& method, const json::Value& args) {
  const std::string body = json::write(json::Value{{"id", 1}, {"method", method}, {"args", args}});
  const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
  const std::string frame = std::string(reinterpret_cast<const char*>(&length), 4) + body;
  if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return {};
  auto readExactly = [&](char* into, std::size_t count) {
    for (std::size_t got = 0; got < count;) {
      const ssize_t n = ::recv(fd, into + got, count - got, 0);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  };
  std::uint32_t replyLength = 0;
  if (!readExactly(reinterpret_cast<char*>(&replyLength), 4)) return {};
  std::string reply(ntohl(replyLength), '\0');
  if (!readExactly(reply.data(), reply.size())) return {};
  return reply;
}

class HostsAuthorizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRootOwnedProgram("The DNS helper's peers need root")) GTEST_SKIP() << *why;
    testing::becomeUndumpable();
    ::chmod(folder.path().c_str(), 0711);
    for (const char* name : {"run", "etc/identities.d", "system"}) std::filesystem::create_directories(folder / name);
    ::chmod((folder / "run").c_str(), 0755);
    std::ofstream(folder / "etc" / "identities.d" / "corvane.json")
        << R"([{"path": ")" << std::filesystem::canonical("/proc/self/exe").string()
        << R"(", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}])";
    std::ofstream(folder / "etc" / "filter.json") << R"({"ownerUID": )" << owner << "}";
    ::chmod((folder / "etc" / "filter.json").c_str(), 0644);
    writeFileAtomically(hosts, original, 0644);

    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    for (std::string setting :
         {"CORVANE_RUN_DIR=" + (folder / "run").string(), "CORVANE_ETC_DIR=" + (folder / "etc").string(),
          "CORVANE_SYSTEM_DIR=" + (folder / "system").string(), "CORVANE_HOSTS_FILE=" + hosts.string(),
          "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (folder / "no-bus").string(), std::string("CORVANE_LOG_STDERR=1"),
          // This process's group stands for corvane-client, as the installed programs' does.
          "CORVANE_CLIENT_GID=" + std::to_string(::getgid())})
      env.push_back(setting);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = CORVANE_DNSHELPER_EXECUTABLE;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 2, (folder / "daemon.log").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0600);
    ASSERT_EQ(::posix_spawn(&daemon, argv[0], &actions, nullptr, argv, envp.data()), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(testing::eventually([&] { return static_cast<bool>(connectTo(socket)); }));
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
      FileDescriptor fd = connectTo(socket);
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
  std::string log() const { return readFile(folder / "daemon.log").value_or(""); }

  testing::TempFolder folder;
  std::filesystem::path hosts = folder / "hosts";
  std::filesystem::path socket = folder / "run" / "quillot.corvane.dnshelper.sock";
  const std::string original = "127.0.0.1\tlocalhost\n10.0.0.5 nas\n";
  pid_t daemon = -1;
};

const std::string refused =
    "The hosts file was not changed: it names hosts for every user of this computer, and the system could not ask "
    "for the owner's authorization.";

TEST_F(HostsAuthorizationTest, TheOwnersChangesOfTheHostsFileNeedTheSystemsAuthorization) {
  // A backup to restore, written by root, who is never asked.
  FileDescriptor root = connectTo(socket);
  const json::Value added = json::to(HostsChangeRequest{
      HostsStore::digest(original), {HostsEntry{"0.0.0.0", {"ads.example"}, std::nullopt, true}}, {}});
  const std::string rootReply = call(root.get(), "applyHosts:withReply:", json::Value::array({added}));
  ASSERT_NE(rootReply.find("\"ok\":true"), std::string::npos) << rootReply;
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
  // What changes nothing is answered as before.
  const std::string listed = askAsOwner("listHostsBackupsWithReply:", json::Value::array());
  EXPECT_NE(listed.find(backups[0].value("name", "")), std::string::npos) << listed;
}

}  // namespace
}  // namespace corvane
