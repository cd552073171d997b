#include "corvane/platform/polkit/PolkitAuthorizationCheck.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "FakePolkitAuthority.hpp"
#include "corvane/platform/linux/ProcessStat.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::FakePolkitAuthority;
using Reply = FakePolkitAuthority::Reply;

// Only a guard against a hung test: nothing here waits for a time to pass.
constexpr auto patience = 20s;

std::uint64_t ownStartTime() {
  std::ifstream file("/proc/self/stat");
  std::stringstream text;
  text << file.rdbuf();
  return parseProcessStat(text.str()).value().startTime;
}

AuthorizationSubject ownSubject(bool withPidfd) {
  AuthorizationSubject subject;
  subject.pid = ::getpid();
  subject.startTime = ownStartTime();
  subject.uid = ::getuid();
  if (withPidfd) subject.pidfd = IpcFileHandle(static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0)));
  return subject;
}

class PolkitAuthorizationCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(testing::PrivateBus::daemon, X_OK) != 0) {
      GTEST_SKIP() << testing::PrivateBus::daemon << " is missing (scripts/bootstrap installs dbus-daemon)";
    }
    bus.emplace(folder.path());
  }

  PolkitAuthorizationCheck::Settings settings(std::string address) const {
    PolkitAuthorizationCheck::Settings s;
    s.busAddress = std::move(address);
    return s;
  }

  // The answer of one check, waited for.
  static AuthorizationAnswer ask(AuthorizationCheck& check, std::string_view action, bool withPidfd = false) {
    std::promise<AuthorizationAnswer> answered;
    std::future<AuthorizationAnswer> answer = answered.get_future();
    check.check(ownSubject(withPidfd), action,
                [&answered](AuthorizationAnswer a) { answered.set_value(std::move(a)); });
    if (answer.wait_for(patience) != std::future_status::ready) {
      ADD_FAILURE() << "the check never answered";
      return {};
    }
    return answer.get();
  }

  testing::TempFolder folder;
  std::optional<testing::PrivateBus> bus;
};

TEST_F(PolkitAuthorizationCheckTest, TheSubjectIsThisRunOfTheProcessAndTheUserMayBeAsked) {
  FakePolkitAuthority authority(bus->address(), {{"quillot.corvane.filter.weaken-protection", Reply::authorized}});
  PolkitAuthorizationCheck check(settings(bus->address()));
  EXPECT_EQ(ask(check, "quillot.corvane.filter.weaken-protection", true), AuthorizationAnswer::granted());
  EXPECT_EQ(ask(check, "quillot.corvane.filter.weaken-protection", false), AuthorizationAnswer::granted());

  const std::vector<FakePolkitAuthority::Asked> asked = authority.asked();
  ASSERT_EQ(asked.size(), 2u);
  for (const FakePolkitAuthority::Asked& one : asked) {
    EXPECT_EQ(one.kind, "unix-process");
    EXPECT_EQ(one.pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(one.startTime, ownStartTime());
    EXPECT_EQ(one.uid, static_cast<std::int32_t>(::getuid()));
    EXPECT_EQ(one.actionId, "quillot.corvane.filter.weaken-protection");
    EXPECT_EQ(one.flags, 1u) << "AllowUserInteraction";
    EXPECT_FALSE(one.cancellationId.empty());
  }
  // The pidfd travels and names this process; without one, none is sent.
  EXPECT_EQ(asked[0].pidfdPID, ::getpid());
  EXPECT_EQ(asked[1].pidfdPID, std::nullopt);
  EXPECT_NE(asked[0].cancellationId, asked[1].cancellationId);
}

TEST_F(PolkitAuthorizationCheckTest, EachAnswerOfTheAuthorityIsMapped) {
  FakePolkitAuthority authority(bus->address(), {{"a.granted", Reply::authorized},
                                                 {"a.refused", Reply::notAuthorized},
                                                 {"a.challenge", Reply::challenge},
                                                 {"a.dismissed", Reply::dismissed},
                                                 {"a.error", Reply::error}});
  PolkitAuthorizationCheck check(settings(bus->address()));
  struct Case {
    std::string action;
    AuthorizationAnswer::Kind kind;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"a.granted", AuthorizationAnswer::Kind::authorized, ""},
      {"a.refused", AuthorizationAnswer::Kind::notAuthorized, "The system's policy does not allow it."},
      {"a.challenge", AuthorizationAnswer::Kind::notAuthorized,
       "It needs the user's password, and no authentication agent of the user's session could ask for it."},
      {"a.dismissed", AuthorizationAnswer::Kind::notAuthorized, "The user dismissed the request for a password."},
      {"a.error", AuthorizationAnswer::Kind::unavailable,
       "The system's authorization service (polkit) could not check: Action a.error is not registered."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(ask(check, c.action), (AuthorizationAnswer{c.kind, c.reason}));
  }
}

TEST_F(PolkitAuthorizationCheckTest, NoBusAndNoPolkitAreRefusalsWithTheirReason) {
  PolkitAuthorizationCheck unreachable(settings("unix:path=" + (folder / "no-bus").string()));
  const AuthorizationAnswer noBus = ask(unreachable, "quillot.corvane.filter.weaken-protection");
  EXPECT_EQ(noBus.kind, AuthorizationAnswer::Kind::unavailable);
  EXPECT_TRUE(noBus.reason.starts_with(
      "The system's authorization service (polkit) cannot be reached: the system bus at unix:path=" +
      (folder / "no-bus").string() + " does not answer"))
      << noBus.reason;

  // The bus runs, nobody owns polkit's name on it.
  PolkitAuthorizationCheck check(settings(bus->address()));
  EXPECT_EQ(ask(check, "quillot.corvane.filter.weaken-protection"),
            AuthorizationAnswer::unavailableBecause("The system's authorization service (polkit) is not running."));
  // Once it runs, the same check reaches it.
  FakePolkitAuthority authority(bus->address(), {{"quillot.corvane.filter.weaken-protection", Reply::authorized}});
  EXPECT_EQ(ask(check, "quillot.corvane.filter.weaken-protection"), AuthorizationAnswer::granted());
}

TEST_F(PolkitAuthorizationCheckTest, ACheckDestroyedWhileTheUserIsAskedAnswersOnceAndWithdrawsTheCheck) {
  FakePolkitAuthority authority(bus->address(), {{"a.slow", Reply::never}});
  std::promise<AuthorizationAnswer> answered;
  std::future<AuthorizationAnswer> answer = answered.get_future();
  int calls = 0;
  {
    PolkitAuthorizationCheck check(settings(bus->address()));
    check.check(ownSubject(false), "a.slow", [&](AuthorizationAnswer a) {
      ++calls;
      answered.set_value(std::move(a));
    });
    ASSERT_TRUE(testing::eventually([&] { return authority.asked().size() == 1; }));
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  }
  ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(answer.get(), AuthorizationAnswer::unavailableBecause(
                              "The filter stopped before the system's authorization service answered."));
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(testing::eventually([&] { return authority.cancelled().size() == 1; }));
  EXPECT_EQ(authority.cancelled()[0], authority.asked()[0].cancellationId);
}

TEST(PolkitAuthorizationCheckSettingsTest, TheBusIsTheEnvironmentsElseTheSystemBus) {
  ASSERT_EQ(::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/tmp/elsewhere", 1), 0);
  EXPECT_EQ(PolkitAuthorizationCheck::Settings::fromEnvironment().busAddress, "unix:path=/tmp/elsewhere");
  ASSERT_EQ(::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"), 0);
  EXPECT_EQ(PolkitAuthorizationCheck::Settings::fromEnvironment().busAddress, "unix:path=/run/dbus/system_bus_socket");
  EXPECT_GE(PolkitAuthorizationCheck::Settings{}.timeout, 120s);
}

}  // namespace
}  // namespace corvane
