// The server side: the socket in its folder, accepting with the peer's credentials, and many
// clients on one loop.

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "IpcTestSupport.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::frameOf;
using testing::Inbox;
using testing::rawConnect;

json::Value numbered(int n) { return json::Value{{"event", "flowEvent:"}, {"args", json::Value::array({n})}}; }

fs::path ownExecutable() { return fs::read_symlink("/proc/self/exe"); }

// The server's side of every accepted connection, started with an inbox of its own.
class Server {
 public:
  IpcListener::AcceptHandler acceptor(bool startThem = true) {
    return [this, startThem](IpcConnectionPtr connection) {
      std::lock_guard lock(mutex_);
      peers_.push_back(connection->peer());
      if (startThem) {
        inboxes_.push_back(std::make_unique<Inbox>());
        connection->start(inboxes_.back()->handlers());
        connections_.push_back(std::move(connection));
      }
      changed_.notify_all();
    };
  }
  bool waitForAccepted(std::size_t count) {
    return eventually(mutex_, changed_, [&] { return peers_.size() >= count; });
  }
  IpcConnectionPtr connection(std::size_t i) {
    std::lock_guard lock(mutex_);
    return connections_.at(i);
  }
  Inbox& inbox(std::size_t i) {
    std::lock_guard lock(mutex_);
    return *inboxes_.at(i);
  }
  IpcPeer peer(std::size_t i) {
    std::lock_guard lock(mutex_);
    return peers_.at(i);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<IpcPeer> peers_;
  std::vector<IpcConnectionPtr> connections_;
  std::vector<std::unique_ptr<Inbox>> inboxes_;
};

class IpcListenerTest : public ::testing::Test {
 protected:
  IpcPeerPolicy ownPolicy() const { return IpcPeerPolicy{{::geteuid()}, {ownExecutable()}, false}; }

  testing::TempFolder folder;
  fs::path socket = folder / "quillot.test.sock";
  Server server;
  Inbox clientInbox;
  std::unique_ptr<IpcLoop> loop = std::make_unique<IpcLoop>("ipc.server");
  std::unique_ptr<IpcLoop> clientLoop = std::make_unique<IpcLoop>("ipc.client");
  IpcClient client{*clientLoop, ownPolicy()};
};

TEST_F(IpcListenerTest, EachEndSeesTheOthersCredentialsBeforeAnyMessage) {
  auto listener = IpcListener::listenAt(*loop, socket, server.acceptor());
  ASSERT_TRUE(listener.has_value()) << listener.error().message;
  auto connection = client.connectAt(socket);
  ASSERT_TRUE(connection.has_value()) << connection.error().message;
  ASSERT_TRUE(server.waitForAccepted(1));

  for (const IpcPeer& peer : {server.peer(0), (*connection)->peer()}) {
    EXPECT_EQ(peer.uid, ::geteuid());
    EXPECT_EQ(peer.gid, ::getegid());
    EXPECT_EQ(peer.pid, ::getpid());
    ASSERT_TRUE(peer.executable.has_value());
    EXPECT_EQ(*peer.executable, ownExecutable());
    EXPECT_EQ(peer.executableError, 0);
  }

  (*connection)->start(clientInbox.handlers());
  ASSERT_EQ((*connection)->send(numbered(1)), IpcSendStatus::queued);
  ASSERT_TRUE(server.inbox(0).waitForMessages(1));
  ASSERT_EQ(server.connection(0)->send(numbered(2)), IpcSendStatus::queued);
  ASSERT_TRUE(clientInbox.waitForMessages(1));
  EXPECT_EQ(clientInbox.bodies(), std::vector<json::Value>{numbered(2)});
}

TEST_F(IpcListenerTest, AServiceNameIsASocketInTheRunFolder) {
  const fs::path run = folder / "run";
  ASSERT_EQ(::setenv("CORVANE_RUN_DIR", run.c_str(), 1), 0);
  auto listener = IpcListener::listen(*loop, "quillot.corvane.test", server.acceptor());
  ASSERT_TRUE(listener.has_value()) << listener.error().message;
  EXPECT_EQ((*listener)->socketPath(), run / "quillot.corvane.test.sock");
  struct stat info {};
  ASSERT_EQ(::lstat(run.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  ASSERT_EQ(::lstat((*listener)->socketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));

  auto connection = client.connect("quillot.corvane.test");
  EXPECT_TRUE(connection.has_value()) << connection.error().message;
  EXPECT_TRUE(server.waitForAccepted(1));
  ::unsetenv("CORVANE_RUN_DIR");
}

// What a connect() made by a process of `uid` with effective group `gid` (and no other groups)
// gives: 0 connected, else its errno; -1 when the child could not take those ids.
int connectAs(const fs::path& socket, uid_t uid, gid_t gid) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Only system calls from here: the parent has threads.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      ::_exit(255);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) ::_exit(0);
    ::_exit(errno > 0 && errno < 255 ? errno : 254);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

// Only the socket's owner, root and the client group reach a service socket: another user's
// connect fails in the kernel, before it can take a place in the backlog or cost the server an
// accept. Ids of the test's own, which no account has.
TEST_F(IpcListenerTest, OnlyRootAndTheClientGroupCanConnect) {
  if (auto why = testing::unlessRoot("connecting as users and groups of the test's own")) GTEST_SKIP() << *why;
  ::chmod(folder.path().c_str(), 0755);
  constexpr uid_t other = 61234;
  constexpr gid_t otherGroup = 61234;
  constexpr gid_t clientGroup = 61235;
  const fs::path grouped = folder / "grouped.sock";
  const fs::path private_ = folder / "private.sock";
  auto withGroup = IpcListener::listenAt(*loop, grouped, server.acceptor(), {}, nullptr, clientGroup);
  ASSERT_TRUE(withGroup.has_value()) << withGroup.error().message;
  auto withoutGroup = IpcListener::listenAt(*loop, private_, server.acceptor());
  ASSERT_TRUE(withoutGroup.has_value()) << withoutGroup.error().message;

  struct stat info {};
  ASSERT_EQ(::lstat(grouped.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0660u);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_gid, clientGroup);
  ASSERT_EQ(::lstat(private_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  struct Case {
    const char* who;
    const fs::path& socket;
    uid_t uid;
    gid_t gid;
    int result;
  };
  const Case cases[] = {
      {"another user", grouped, other, otherGroup, EACCES},
      {"another user's set-group-ID client", grouped, other, clientGroup, 0},
      {"root with another group", grouped, 0, otherGroup, 0},
      {"the client group where none was given", private_, other, clientGroup, EACCES},
      {"root where no group was given", private_, 0, otherGroup, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    EXPECT_EQ(connectAs(c.socket, c.uid, c.gid), c.result);
  }
  // Only the connects the kernel let through reached the server.
  EXPECT_TRUE(server.waitForAccepted(3));
}

TEST_F(IpcListenerTest, AStaleSocketIsReplaced) {
  {
    // A socket file whose server is gone.
    IpcFileHandle old(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(old.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  ASSERT_TRUE(fs::is_socket(socket));
  auto listener = IpcListener::listenAt(*loop, socket, server.acceptor());
  ASSERT_TRUE(listener.has_value()) << listener.error().message;
  EXPECT_TRUE(client.connectAt(socket).has_value());
  EXPECT_TRUE(server.waitForAccepted(1));
}

TEST_F(IpcListenerTest, ARunningServersSocketIsNotTaken) {
  auto first = IpcListener::listenAt(*loop, socket, server.acceptor());
  ASSERT_TRUE(first.has_value());
  Server second;
  auto again = IpcListener::listenAt(*loop, socket, second.acceptor());
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().message.find("in use"), std::string::npos) << again.error().message;
  EXPECT_TRUE(client.connectAt(socket).has_value());
  EXPECT_TRUE(server.waitForAccepted(1));
}

TEST_F(IpcListenerTest, UnsafePlacesAreRefusedAndLeftAlone) {
  { std::ofstream(socket) << "not a socket"; }
  auto onFile = IpcListener::listenAt(*loop, socket, server.acceptor());
  EXPECT_FALSE(onFile.has_value());
  std::ifstream kept(socket);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a socket");

  const fs::path open = folder / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  EXPECT_FALSE(IpcListener::listenAt(*loop, open / "x.sock", server.acceptor()).has_value());

  const fs::path real = folder / "real";
  fs::create_directory(real);
  fs::create_directory_symlink(real, folder / "link");
  EXPECT_FALSE(IpcListener::listenAt(*loop, folder / "link" / "x.sock", server.acceptor()).has_value());

  const std::string tooLong = (folder / std::string(120, 'n')).string() + ".sock";
  EXPECT_FALSE(IpcListener::listenAt(*loop, tooLong, server.acceptor()).has_value());
}

TEST_F(IpcListenerTest, StoppingTheListenerRemovesItsSocketButKeepsItsConnections) {
  auto listener = IpcListener::listenAt(*loop, socket, server.acceptor());
  ASSERT_TRUE(listener.has_value());
  auto connection = client.connectAt(socket);
  ASSERT_TRUE(connection.has_value());
  (*connection)->start(clientInbox.handlers());
  ASSERT_TRUE(server.waitForAccepted(1));
  listener->reset();
  EXPECT_FALSE(fs::exists(socket));
  ASSERT_EQ(server.connection(0)->send(numbered(1)), IpcSendStatus::queued);
  ASSERT_TRUE(clientInbox.waitForMessages(1));
  EXPECT_FALSE(client.connectAt(socket).has_value());
}

TEST_F(IpcListenerTest, AConnectionTheServerRefusesIsClosedUnread) {
  auto listener = IpcListener::listenAt(*loop, socket, server.acceptor(false));
  ASSERT_TRUE(listener.has_value());
  auto connection = client.connectAt(socket);
  ASSERT_TRUE(connection.has_value());
  (*connection)->start(clientInbox.handlers());
  (*connection)->send(numbered(1));
  ASSERT_TRUE(clientInbox.waitForClose());
  EXPECT_EQ(clientInbox.closings(), std::vector<IpcCloseReason>{IpcCloseReason::closedByPeer});
}

// One client that never reads must not hold up what the server sends to another.
TEST_F(IpcListenerTest, AStuckClientDoesNotStallSendsToAnother) {
  IpcLimits limits;
  limits.maxQueuedFrames = 64;
  auto listener = IpcListener::listenAt(*loop, socket, server.acceptor(), limits);
  ASSERT_TRUE(listener.has_value());
  IpcFileHandle stuck = rawConnect(socket);
  ASSERT_TRUE(server.waitForAccepted(1));
  auto good = client.connectAt(socket);
  ASSERT_TRUE(good.has_value());
  (*good)->start(clientInbox.handlers());
  ASSERT_TRUE(server.waitForAccepted(2));

  IpcConnectionPtr toStuck = server.connection(0);
  IpcConnectionPtr toGood = server.connection(1);
  const json::Value padding = {{"data", std::string(4096, 'p')}};
  constexpr int count = 3000;
  bool stuckDropped = false;
  for (int n = 0; n < count; ++n) {
    stuckDropped |= toStuck->send(padding) == IpcSendStatus::queueFull;
    // The good client reads; when it falls behind, the sender waits for it, never for the stuck one.
    IpcSendStatus status;
    while ((status = toGood->send(numbered(n))) == IpcSendStatus::queueFull) std::this_thread::yield();
    ASSERT_EQ(status, IpcSendStatus::queued);
  }
  ASSERT_TRUE(clientInbox.waitForMessages(count));
  std::vector<json::Value> bodies = clientInbox.bodies();
  for (int n = 0; n < count; ++n) ASSERT_EQ(bodies[n], numbered(n));
  EXPECT_TRUE(stuckDropped);
  EXPECT_TRUE(toStuck->isOpen());
}

TEST_F(IpcListenerTest, AnAcceptHandlerThatThrowsDoesNotStopAccepting) {
  int calls = 0;
  std::mutex mutex;
  std::condition_variable changed;
  auto listener = IpcListener::listenAt(*loop, socket, [&](IpcConnectionPtr) {
    std::lock_guard lock(mutex);
    ++calls;
    changed.notify_all();
    throw std::runtime_error("accept fault");
  });
  ASSERT_TRUE(listener.has_value());
  EXPECT_TRUE(client.connectAt(socket).has_value());
  EXPECT_TRUE(client.connectAt(socket).has_value());
  EXPECT_TRUE(eventually(mutex, changed, [&] { return calls == 2; }));
}

}  // namespace
}  // namespace corvane
