// A helper's service asks the authorization check about its peer's process, and a connection's
// changes keep their order behind one that waits for its answer, while reads are served at once.
// Root only: the peer is this process as another user, for the moment of connect().

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/CheckedIpcService.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"
#include "corvane/platform/sim/TableAuthorizationCheck.hpp"

namespace corvane {
namespace {

using testing::eventually;

class Vouched final : public ProcessVouching {
 public:
  std::expected<void, std::string> vouch(const VouchingSubject&) const override { return {}; }
};

class CheckedIpcServiceAuthorizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRoot("a peer of another user is made by root")) GTEST_SKIP() << *why;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    ASSERT_EQ(::setenv("CORVANE_RUN_DIR", folder.path().c_str(), 1), 0);
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    identities->setFile(CodeIdentity{exe, std::string(64, 'a'), "quillot.corvane", "QJ2HV6TW3Z", false});
    identities->start(::getpid(), exe, 1, startTime, peerUID);
    std::weak_ptr<CheckedIpcService>* self = &weak;
    service = CheckedIpcService::create(
        {.serviceName = "test.checked." + std::to_string(::getpid()),
         .loopName = "test.checked",
         .logSubsystem = "test",
         .admits = [](const CodeIdentity&) { return true; },
         .serve = [this, self](const IpcConnectionPtr& connection,
                               const json::Value& frame) { serve(self->lock(), connection, frame); },
         .identities = identities,
         .vouching = std::make_shared<Vouched>(),
         .allowsPeerUID = [](std::uint32_t) { return true; },
         .authorization = authorization,
         // The peers are this process's threads, which keep its group.
         .clientGroup = ClientGroup(::getegid())});
    weak = service;
    ASSERT_TRUE(service->start());
  }
  void TearDown() override {
    if (service) service->stop();
    ::unsetenv("CORVANE_RUN_DIR");
  }

  // "ask" waits for the authorization, "change" keeps its order behind it, "read" never waits.
  void serve(const std::shared_ptr<CheckedIpcService>& self, const IpcConnectionPtr& connection,
             const json::Value& frame) {
    if (!self) return;
    const std::int64_t id = frame.value("id", std::int64_t{0});
    const std::string method = frame.value("method", "");
    if (method == "read") {
      note(id, "read");
      CheckedIpcService::answer(*connection, id, "read");
      return;
    }
    // The step holds its own share of the lingering's state, which may outlive the fixture.
    self->inOrder(connection, [this, self, connection, id, method, waitFor = lingering] {
      if (method == "change") {
        note(id, "change");
        CheckedIpcService::answer(*connection, id, "changed");
        return;
      }
      if (method == "lingering change") {
        // Runs with the service held, until the test lets it go.
        note(id, "lingering change");
        waitFor.wait();
        return;
      }
      self->authorize(connection, "test.action", [this, connection, id](std::optional<CheckedIpcService::Refusal> no) {
        note(id, no ? (no->unavailable ? "unavailable" : "refused") : "authorized");
        CheckedIpcService::answer(*connection, id, no ? no->reason : "authorized");
      });
    });
  }
  void note(std::int64_t id, std::string what) {
    std::lock_guard guard(mutex);
    served.emplace_back(id, std::move(what));
  }
  std::vector<std::pair<std::int64_t, std::string>> seen() {
    std::lock_guard guard(mutex);
    return served;
  }

  // Connected with `uid` as the thread's effective user, as the service sees its peer.
  FileDescriptor connectAs(uid_t uid) {
    FileDescriptor fd;
    std::thread([&] {
      if (uid != ::geteuid() && ::syscall(SYS_setresuid, -1, uid, -1) != 0) return;
      FileDescriptor made(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = paths::serviceSocket("test.checked." + std::to_string(::getpid())).string();
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (::connect(made.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) fd = std::move(made);
      if (uid != 0 && ::syscall(SYS_setresuid, -1, 0, -1) != 0) ADD_FAILURE() << "the thread could not become root";
    }).join();
    return fd;
  }
  static void send(int fd, std::int64_t id, const std::string& method) {
    const std::string body = json::write(json::Value{{"id", id}, {"method", method}});
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
    const std::string frame = std::string(reinterpret_cast<const char*>(&length), 4) + body;
    ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
  }

  const uid_t peerUID = 60000 + static_cast<uid_t>(::getpid() % 5000);
  const std::uint64_t startTime = 4242;
  testing::TempFolder folder;
  std::shared_ptr<SimulatedCodeIdentitySource> identities = std::make_shared<SimulatedCodeIdentitySource>();
  std::shared_ptr<TableAuthorizationCheck> authorization =
      std::make_shared<TableAuthorizationCheck>(AuthorizationAnswer::granted());
  std::shared_ptr<CheckedIpcService> service;
  std::weak_ptr<CheckedIpcService> weak;
  std::mutex mutex;
  std::vector<std::pair<std::int64_t, std::string>> served;
  std::promise<void> letGo;
  std::shared_future<void> lingering = letGo.get_future().share();
};

TEST_F(CheckedIpcServiceAuthorizationTest, ChangesWaitInOrderBehindOneBeingCheckedWhileReadsAreServed) {
  authorization->hold();
  FileDescriptor fd = connectAs(peerUID);
  ASSERT_TRUE(fd);
  send(fd.get(), 1, "ask");
  ASSERT_TRUE(eventually([&] { return authorization->waiting() == 1; }));
  send(fd.get(), 2, "change");
  send(fd.get(), 3, "read");
  ASSERT_TRUE(eventually([&] { return seen().size() == 1; }));
  EXPECT_EQ(seen(), (std::vector<std::pair<std::int64_t, std::string>>{{3, "read"}}));

  authorization->release();
  ASSERT_TRUE(eventually([&] { return seen().size() == 3; }));
  EXPECT_EQ(seen(), (std::vector<std::pair<std::int64_t, std::string>>{{3, "read"}, {1, "authorized"}, {2, "change"}}));
  // This run of the peer's process, as its user.
  EXPECT_EQ(authorization->asked(),
            (std::vector<TableAuthorizationCheck::Asked>{{::getpid(), startTime, peerUID, false, "test.action"}}));
}

TEST_F(CheckedIpcServiceAuthorizationTest, ARefusalOrNoAnswerIsToldApartAndRootIsNeverAsked) {
  FileDescriptor owner = connectAs(peerUID);
  ASSERT_TRUE(owner);
  authorization->setFallback(AuthorizationAnswer::refused("dismissed"));
  send(owner.get(), 1, "ask");
  ASSERT_TRUE(eventually([&] { return seen().size() == 1; }));
  authorization->setFallback(AuthorizationAnswer::unavailableBecause("no polkit"));
  send(owner.get(), 2, "ask");
  ASSERT_TRUE(eventually([&] { return seen().size() == 2; }));
  FileDescriptor root = connectAs(0);
  ASSERT_TRUE(root);
  send(root.get(), 3, "ask");
  ASSERT_TRUE(eventually([&] { return seen().size() == 3; }));
  EXPECT_EQ(seen(),
            (std::vector<std::pair<std::int64_t, std::string>>{{1, "refused"}, {2, "unavailable"}, {3, "authorized"}}));
  EXPECT_EQ(authorization->asked().size(), 2u);
}

// The owner lets go of the service while a step held behind an authorization still runs: the step
// then holds its last reference, and the service ends wherever the step ran, which must not be the
// authorization check's thread (the check's end waits for that thread).
TEST_F(CheckedIpcServiceAuthorizationTest, TheServiceLetGoWhileAHeldStepRunsEndsCleanly) {
  authorization->hold();
  FileDescriptor fd = connectAs(peerUID);
  ASSERT_TRUE(fd);
  send(fd.get(), 1, "ask");
  ASSERT_TRUE(eventually([&] { return authorization->waiting() == 1; }));
  send(fd.get(), 2, "lingering change");
  authorization->release();
  ASSERT_TRUE(eventually([&] { return seen().size() == 2; }));
  EXPECT_EQ(seen().back(), (std::pair<std::int64_t, std::string>{2, "lingering change"}));
  service.reset();
  authorization.reset();
  letGo.set_value();
  EXPECT_TRUE(eventually([&] { return weak.expired(); })) << "the step let go of the last reference";
}

}  // namespace
}  // namespace corvane
