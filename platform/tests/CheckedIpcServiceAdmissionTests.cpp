// A helper's service closes a connection of a user that may hold no role as it accepts it: the
// helper's own check of the program (which reads /proc) never runs for it, and the refusal is
// logged with the uid, as the filter's is.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "Eventually.hpp"
#include "IpcTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/CheckedIpcService.hpp"

namespace corvane {
namespace {

using testing::eventually;

bool closedByServer(int fd) {
  timeval patience{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  char byte = 0;
  return ::recv(fd, &byte, 1, 0) == 0;
}

class CheckedIpcServiceAdmissionTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("CORVANE_RUN_DIR", folder.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("CORVANE_RUN_DIR"); }

  std::shared_ptr<CheckedIpcService> service(bool uidAllowed) {
    CheckedIpcService::Options options;
    options.serviceName = "quillot.test.helper";
    options.loopName = "test.helper";
    options.logSubsystem = "quillot.test.helper";
    options.admits = [this](const CodeIdentity&) {
      ++admitsAsked;
      return false;
    };
    options.serve = [](const IpcConnectionPtr&, const json::Value&) {};
    options.allowsPeerUID = [uidAllowed](std::uint32_t) { return uidAllowed; };
    auto made = CheckedIpcService::create(std::move(options));
    EXPECT_TRUE(made->start().has_value());
    return made;
  }

  testing::TempFolder folder;
  std::atomic<int> admitsAsked{0};
};

TEST_F(CheckedIpcServiceAdmissionTest, AUserThatMayHoldNoRoleIsClosedBeforeItsProgramIsLookedAt) {
  ScopedLogCapture log;
  auto helper = service(false);
  for (int i = 0; i < 5; ++i) {
    IpcFileHandle fd = testing::rawConnect(folder / "quillot.test.helper.sock");
    EXPECT_TRUE(closedByServer(fd.get())) << "connection " << i;
  }
  EXPECT_EQ(admitsAsked.load(), 0);
  EXPECT_TRUE(log.sink().contains("client refused, pid " + std::to_string(::getpid()) + ": user " +
                                  std::to_string(::geteuid()) + " is neither root nor the owner of this computer"));
  helper->stop();
}

// The control: a user that may connect reaches the helper's own check of its program.
TEST_F(CheckedIpcServiceAdmissionTest, AUserThatMayConnectReachesTheHelpersCheck) {
  auto helper = service(true);
  IpcFileHandle fd = testing::rawConnect(folder / "quillot.test.helper.sock");
  EXPECT_TRUE(closedByServer(fd.get()));
  EXPECT_TRUE(eventually([&] { return admitsAsked.load() == 1; }));
  helper->stop();
}

}  // namespace
}  // namespace corvane
