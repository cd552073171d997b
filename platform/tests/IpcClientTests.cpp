// The client side: which servers it trusts, and the policy it checks them with.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "IpcTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/linux/IpcClient.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::Inbox;

fs::path ownExecutable() { return fs::read_symlink("/proc/self/exe"); }

TEST(IpcPeerPolicyTest, ChecksTheUidAndTheProgram) {
  testing::TempFolder folder;
  const fs::path installed = folder / "bin" / "filter";
  fs::create_directories(installed.parent_path());
  { std::ofstream(installed) << "program"; }
  fs::create_symlink(installed, folder / "link");

  auto peerOf = [](uid_t uid, std::optional<fs::path> exe) {
    IpcPeer peer;
    peer.uid = uid;
    peer.pid = 42;
    peer.executable = std::move(exe);
    peer.executableError = peer.executable ? 0 : EACCES;
    return peer;
  };
  struct Case {
    const char* name;
    IpcPeerPolicy policy;
    IpcPeer peer;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"uid and program", {{0}, {installed}, false}, peerOf(0, installed), true},
      {"another uid", {{0}, {installed}, false}, peerOf(1000, installed), false},
      {"another program", {{0}, {installed}, false}, peerOf(0, "/usr/bin/other"), false},
      {"any program", {{1000, 0}, {}, false}, peerOf(1000, "/usr/bin/other"), true},
      {"expected through a link", {{0}, {folder / "link"}, false}, peerOf(0, installed), true},
      {"unreadable program", {{0}, {installed}, false}, peerOf(0, std::nullopt), false},
      {"unreadable program of a trusted uid", {{0}, {installed}, true}, peerOf(0, std::nullopt), true},
      {"unreadable program of another uid", {{0}, {installed}, true}, peerOf(5, std::nullopt), false},
      {"a root server", IpcPeerPolicy::rootServer(installed), peerOf(0, installed), true},
      {"a root server's impostor", IpcPeerPolicy::rootServer(installed), peerOf(1000, installed), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.policy.check(c.peer);
    EXPECT_EQ(result.has_value(), c.passes);
    if (!result) {
      EXPECT_NE(result.error().message.find("pid 42"), std::string::npos) << result.error().message;
    }
  }
}

class IpcClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = IpcListener::listenAt(*loop, socket, [this](IpcConnectionPtr connection) {
      connection->start(serverInbox.handlers());
      std::lock_guard lock(mutex);
      accepted.push_back(std::move(connection));
    });
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    listener = std::move(*opened);
  }

  std::expected<IpcConnectionPtr, IpcError> connectWith(IpcPeerPolicy policy) {
    return IpcClient(*loop, std::move(policy)).connectAt(socket);
  }

  testing::TempFolder folder;
  fs::path socket = folder / "svc.sock";
  Inbox serverInbox;
  std::mutex mutex;
  std::vector<IpcConnectionPtr> accepted;
  std::unique_ptr<IpcLoop> loop = std::make_unique<IpcLoop>("ipc.test");
  std::unique_ptr<IpcListener> listener;
};

TEST_F(IpcClientTest, ATrustedServerIsReached) {
  auto connection = connectWith({{::geteuid()}, {ownExecutable()}, false});
  ASSERT_TRUE(connection.has_value()) << connection.error().message;
  EXPECT_EQ((*connection)->peer().pid, ::getpid());
}

TEST_F(IpcClientTest, AServerRunningAnotherProgramIsRefusedAndLeft) {
  auto connection = connectWith({{::geteuid()}, {"/usr/sbin/not-the-filter"}, false});
  ASSERT_FALSE(connection.has_value());
  EXPECT_NE(connection.error().message.find("not the expected program"), std::string::npos)
      << connection.error().message;
  ASSERT_TRUE(serverInbox.waitForClose());  // the server sees the client go
}

TEST_F(IpcClientTest, ASocketFolderOfAnUntrustedUserIsRefused) {
  auto connection = connectWith({{::geteuid() + 1}, {}, false});
  ASSERT_FALSE(connection.has_value());
  EXPECT_NE(connection.error().message.find("untrusted user"), std::string::npos) << connection.error().message;
}

TEST_F(IpcClientTest, ASocketFolderOthersCanWriteIsRefused) {
  fs::permissions(folder.path(), fs::perms::others_write, fs::perm_options::add);
  auto connection = connectWith({{::geteuid()}, {}, false});
  ASSERT_FALSE(connection.has_value());
  EXPECT_NE(connection.error().message.find("other users can write"), std::string::npos) << connection.error().message;
}

TEST_F(IpcClientTest, AServiceWithNoServerIsAnError) {
  listener.reset();
  auto connection = connectWith({{::geteuid()}, {}, false});
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error().systemError, ENOENT);
}

// A server whose listen backlog is full, as another program's flood of connects leaves it: a
// Unix socket answers connect() with EAGAIN until the server takes one off. Nothing is accepted
// until `open()`.
class FullBacklogServer {
 public:
  explicit FullBacklogServer(fs::path path) : path_(std::move(path)) {
    listening_ = IpcFileHandle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address = addressOf(path_);
    if (!listening_ || ::bind(listening_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening_.get(), 0) != 0) {
      ADD_FAILURE() << "the listener could not be made";
      return;
    }
    while (true) {
      IpcFileHandle waiting(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      if (::connect(waiting.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        EXPECT_EQ(errno, EAGAIN);
        break;
      }
      flood_.push_back(std::move(waiting));
    }
  }
  ~FullBacklogServer() {
    if (acceptor_.joinable()) acceptor_.join();
  }

  // Whether a connect now finds the backlog full.
  bool full() const {
    IpcFileHandle probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address = addressOf(path_);
    return ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EAGAIN;
  }
  // After `after`, takes every connection waiting and every one that comes, `count` in all.
  void open(std::chrono::milliseconds after, std::size_t count) {
    acceptor_ = std::thread([this, after, count] {
      std::this_thread::sleep_for(after);
      while (accepted_.size() < count) {
        IpcFileHandle fd(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd) return;
        accepted_.push_back(std::move(fd));
      }
    });
  }
  std::size_t flooded() const { return flood_.size(); }

 private:
  static sockaddr_un addressOf(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
  }

  fs::path path_;
  IpcFileHandle listening_;
  std::vector<IpcFileHandle> flood_;
  std::vector<IpcFileHandle> accepted_;
  std::thread acceptor_;
};

// A full backlog is a moment's wait, not an unreachable server: the client tries again, a little
// later each time, and connects once the server takes the connections waiting off.
TEST(IpcClientBacklog, AFullBacklogIsRetriedUntilTheServerAccepts) {
  testing::TempFolder folder;
  const fs::path socket = folder / "busy.sock";
  FullBacklogServer server(socket);
  ASSERT_GT(server.flooded(), 0u);
  ASSERT_TRUE(server.full());
  server.open(std::chrono::milliseconds(200), server.flooded() + 1);
  IpcLoop loop("ipc.backlog");
  auto connection = IpcClient(loop, IpcPeerPolicy{{::geteuid()}, {}, false}).connectAt(socket);
  ASSERT_TRUE(connection.has_value()) << connection.error().message;
  EXPECT_EQ((*connection)->peer().pid, ::getpid());
}

// The wait is bounded: a backlog that stays full is reported as the server not reachable, with
// the kernel's reason, after the client's patience.
TEST(IpcClientBacklog, ABacklogThatStaysFullIsReportedAfterTheClientsPatience) {
  testing::TempFolder folder;
  const fs::path socket = folder / "stuck.sock";
  FullBacklogServer server(socket);
  ASSERT_TRUE(server.full());
  IpcLoop loop("ipc.backlog");
  const auto began = std::chrono::steady_clock::now();
  auto connection = IpcClient(loop, IpcPeerPolicy{{::geteuid()}, {}, false}).connectAt(socket);
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error().systemError, EAGAIN);
  EXPECT_NE(connection.error().message.find("could not be reached"), std::string::npos) << connection.error().message;
  EXPECT_GE(std::chrono::steady_clock::now() - began, IpcClient::fullBacklogPatience) << "it gave up without waiting";
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(IpcPeerPolicyFromEnvironment, TrustsOnlyThisProcessesOwnUser) {
  const char* variable = "CORVANE_TEST_TRUST_UID_FOR_POLICY";
  const std::string own = std::to_string(::getuid());
  struct Case {
    const char* value;
    bool trusted;
  };
  const std::string other = std::to_string(::getuid() + 1);
  const std::string padded = own + " ";
  const Case cases[] = {{nullptr, false},        {"", false},  {own.c_str(), true}, {other.c_str(), false},
                        {padded.c_str(), false}, {"-1", false}};
  for (const Case& c : cases) {
    if (c.value) {
      ::setenv(variable, c.value, 1);
    } else {
      ::unsetenv(variable);
    }
    std::optional<IpcPeerPolicy> policy = IpcPeerPolicy::ownUserServerFromEnvironment(variable);
    EXPECT_EQ(policy.has_value(), c.trusted) << (c.value ? c.value : "(unset)");
    if (policy) {
      EXPECT_EQ(policy->uids, std::vector<uid_t>{::getuid()});
      EXPECT_TRUE(policy->executables.empty());
    }
  }
  ::unsetenv(variable);
}

}  // namespace
}  // namespace corvane
