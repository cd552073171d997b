// The check against Debian's polkitd itself, as the filter makes it: root asking about a process of
// an unprivileged user, for the product's own actions as its .policy files declare them.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>

#include "ChildProcess.hpp"
#include "Eventually.hpp"
#include "RealPolkit.hpp"
#include "corvane/platform/linux/ProcessStat.hpp"
#include "corvane/platform/polkit/PolkitAuthorizationCheck.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::RealPolkit;
using Kind = AuthorizationAnswer::Kind;

constexpr std::uint32_t nobody = 65534;
constexpr const char* weakening = "quillot.corvane.filter.weaken-protection";

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class RealPolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::optional<std::string> why = RealPolkit::unavailable()) GTEST_SKIP() << *why;
    // The owner's process: a program run by a user of no standing.
    owner_.emplace("/usr/bin/setpriv",
                   std::vector<std::string>{"--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sleep", "60"});
    owner_->release();
    ASSERT_TRUE(testing::eventually([&] {
      return fileText("/proc/" + std::to_string(owner_->pid()) + "/status").find("Uid:\t65534") != std::string::npos;
    }));
  }

  AuthorizationSubject ownerSubject() const {
    AuthorizationSubject subject;
    subject.pid = owner_->pid();
    subject.startTime =
        parseProcessStat(fileText("/proc/" + std::to_string(owner_->pid()) + "/stat")).value().startTime;
    subject.uid = nobody;
    subject.pidfd = IpcFileHandle(static_cast<int>(::syscall(SYS_pidfd_open, owner_->pid(), 0)));
    return subject;
  }

  AuthorizationAnswer ask(RealPolkit& polkit, std::chrono::seconds timeout = 20s) const {
    PolkitAuthorizationCheck::Settings settings;
    settings.busAddress = polkit.address();
    settings.timeout = timeout;
    PolkitAuthorizationCheck check(settings);
    std::promise<AuthorizationAnswer> answered;
    std::future<AuthorizationAnswer> answer = answered.get_future();
    check.check(ownerSubject(), weakening, [&](AuthorizationAnswer a) { answered.set_value(std::move(a)); });
    if (answer.wait_for(timeout + 10s) != std::future_status::ready) {
      ADD_FAILURE() << "the check never answered";
      return {};
    }
    return answer.get();
  }

  std::optional<testing::ChildProcess> owner_;
};

TEST_F(RealPolkitTest, TheRulesAnswerTheOwnerAndPolkitdRecordsEveryRequest) {
  struct Case {
    RealPolkit::Answer answer;
    Kind kind;
    std::string reason;
  };
  const std::vector<Case> cases{
      {RealPolkit::Answer::yes, Kind::authorized, ""},
      {RealPolkit::Answer::no, Kind::notAuthorized, "The system's policy does not allow it."},
      // Asking for a password with no agent to ask it: refused at once, as on a desktop whose
      // session runs none.
      {RealPolkit::Answer::nothing, Kind::notAuthorized,
       "It needs the user's password, and no authentication agent of the user's session could ask for it."},
  };
  RealPolkit polkit(CORVANE_POLICIES_FOLDER, RealPolkit::Answer::no);
  for (std::size_t at = 0; at < cases.size(); ++at) {
    SCOPED_TRACE(at);
    polkit.setAnswer(cases[at].answer);
    EXPECT_EQ(ask(polkit), (AuthorizationAnswer{cases[at].kind, cases[at].reason})) << polkit.log();
    EXPECT_EQ(polkit.requests().size(), at + 1) << polkit.log();
  }
  for (const std::string& request : polkit.requests()) EXPECT_EQ(request, std::string(weakening) + " nobody");
}

// The owner walked away from the dialog: the agent was asked and never answered, and the check
// gives up at its limit as unavailable, never as consent.
TEST_F(RealPolkitTest, AnAgentThatNeverAnswersLeavesTheCheckUnanswered) {
  RealPolkit polkit(CORVANE_POLICIES_FOLDER, RealPolkit::Answer::nothing, CORVANE_TEST_POLKIT_AGENT);
  polkit.startSilentAgent(owner_->pid());
  EXPECT_EQ(ask(polkit, 2s), AuthorizationAnswer::unavailableBecause(
                                 "The system's authorization service (polkit) gave no answer in time."))
      << polkit.log();
  EXPECT_EQ(polkit.requests(), std::vector<std::string>{std::string(weakening) + " nobody"});
  EXPECT_TRUE(testing::eventually([&] {
    return polkit.agentLog().find(std::string("begin ") + weakening) != std::string::npos;
  })) << polkit.agentLog()
      << polkit.log();
}

}  // namespace
}  // namespace corvane
