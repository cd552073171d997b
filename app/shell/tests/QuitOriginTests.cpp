#include <gtest/gtest.h>
#include <signal.h>

#include <QSignalSpy>
#include <cstring>
#include <memory>
#include <vector>

#include "corvane/app/shell/ApplicationLifecycle.hpp"
#include "corvane/app/shell/QuitSender.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"

namespace corvane {
namespace {

constexpr pid_t ownPID = 4000;

std::vector<std::uint8_t> tokenWithPID(std::size_t size, std::int32_t pid) {
  std::vector<std::uint8_t> bytes(size, 0xAB);
  if (size >= 24) std::memcpy(bytes.data() + 20, &pid, sizeof pid);
  return bytes;
}

struct QuitOriginTest : ::testing::Test {
  QuitOriginTest() {
    CodeIdentity systemProgram{"/usr/lib/systemd/systemd", "aa", "deb.systemd.systemd", std::nullopt, true};
    CodeIdentity plain{"/usr/bin/pkill", "bb", "deb.procps.pkill", std::nullopt, false};
    identities->setFile(systemProgram);
    identities->setFile(plain);
    identities->start(900, systemProgram.path, 1, 5, 1000);
    identities->start(901, plain.path, 1, 6, 1000);
  }

  std::shared_ptr<SimulatedCodeIdentitySource> identities = std::make_shared<SimulatedCodeIdentitySource>();
  std::shared_ptr<QuitRecord> record = std::make_shared<QuitRecord>();
  ApplicationLifecycle lifecycle{record, identities, ownPID};
};

TEST_F(QuitOriginTest, TheTokensPidOnlyFromThirtyTwoBytesAndAPidOfAtLeastOne) {
  EXPECT_EQ(pidFromAuditToken(tokenWithPID(32, 1234)), 1234);
  EXPECT_EQ(pidFromAuditToken(tokenWithPID(31, 1234)), std::nullopt);
  EXPECT_EQ(pidFromAuditToken(tokenWithPID(33, 1234)), std::nullopt);
  EXPECT_EQ(pidFromAuditToken(tokenWithPID(32, 0)), std::nullopt);
  EXPECT_EQ(pidFromAuditToken(tokenWithPID(32, -5)), std::nullopt);
}

TEST_F(QuitOriginTest, OnlyALiveSystemProgramPassesTheSenderCheck) {
  const auto bytes = [&](std::int32_t pid) { return identities->auditToken(pid)->bytes(); };
  EXPECT_TRUE(sentBySystemProgram(bytes(900), *identities));
  EXPECT_FALSE(sentBySystemProgram(bytes(901), *identities)) << "an ordinary program";

  const AuditToken::Bytes before = bytes(900);
  identities->exec(900, "/usr/bin/pkill");
  EXPECT_FALSE(sentBySystemProgram(before, *identities)) << "the process runs another program since";
  const AuditToken::Bytes gone = bytes(901);
  identities->end(901);
  EXPECT_FALSE(sentBySystemProgram(gone, *identities)) << "the sender has exited";
  const auto shortToken = tokenWithPID(31, 900);
  EXPECT_FALSE(sentBySystemProgram(shortToken, *identities));
}

TEST_F(QuitOriginTest, TheQuitIsTheOwnersFromInsideFromTheSessionAndFromTheServiceManager) {
  using Signal = ApplicationLifecycle::QuitSignal;
  struct Case {
    const char* what;
    std::optional<Signal> signal;
    bool owner;
  };
  const Case cases[] = {
      {"the menu, Ctrl+Q, the tray", std::nullopt, true},
      {"its own code", Signal{SIGTERM, ownPID}, true},
      {"Ctrl-C at its terminal", Signal{SIGINT, 0}, true},
      {"the service manager ending the session", Signal{SIGTERM, 1}, true},
      {"a program the manifest marks as the system's", Signal{SIGTERM, 900}, true},
      {"another program", Signal{SIGTERM, 901}, false},
      {"another program's SIGINT", Signal{SIGINT, 901}, false},
      {"a sender gone before it could be checked", Signal{SIGTERM, 777}, false},
      {"a SIGTERM with no sender", Signal{SIGTERM, 0}, false},
  };
  for (const Case& c : cases) {
    record->quitStartedByOwner.reset();
    EXPECT_EQ(lifecycle.recordQuit(c.signal), ApplicationLifecycle::QuitReply::quitNow);
    EXPECT_EQ(record->quitStartedByOwner, c.owner) << c.what;
  }
  EXPECT_FALSE(QuitRecord{}.startedByOwner()) << "unset reads as false";
}

TEST_F(QuitOriginTest, ASecondLaunchWithoutAVisibleWindowAsksForTheMainWindow) {
  QSignalSpy requested(&lifecycle, &ApplicationLifecycle::mainWindowRequested);
  lifecycle.launchedAgain(true);
  EXPECT_EQ(requested.count(), 0);
  lifecycle.launchedAgain(false);
  EXPECT_EQ(requested.count(), 1);
}

}  // namespace
}  // namespace corvane
