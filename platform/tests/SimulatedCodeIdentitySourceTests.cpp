#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

const CodeIdentity browser{"/usr/bin/browser", std::string(64, 'b'), "org.example.browser", "TEAM", false};
const CodeIdentity shell{"/usr/bin/sh", std::string(64, 'c'), std::nullopt, std::nullopt, false};

TEST(SimulatedCodeIdentitySource, ProcessesRunTheCodeTheirFileHeldAtStart) {
  SimulatedCodeIdentitySource source;
  source.setFile(shell);
  const AuditToken token = source.start(42, shell.path, 7, 1000, 501);
  EXPECT_EQ(source.auditToken(42), token);
  EXPECT_EQ(source.executablePath(42), shell.path);
  EXPECT_EQ(source.parentPID(42), 7);
  EXPECT_EQ(source.userID(42), 501u);
  EXPECT_EQ(source.identityOfProcess(token), shell);
  EXPECT_EQ(source.processReads(), 1);

  // A new version of the file changes what the path holds, not what the process runs.
  CodeIdentity upgraded = shell;
  upgraded.cdhash = std::string(64, 'd');
  source.setFile(upgraded);
  EXPECT_EQ(source.identityOfFile(shell.path), upgraded);
  EXPECT_EQ(source.identityOfProcess(token), shell);
}

TEST(SimulatedCodeIdentitySource, ExecAndAReusedPidGiveNewTokens) {
  SimulatedCodeIdentitySource source;
  source.setFile(shell);
  source.setFile(browser);
  const AuditToken first = source.start(42, shell.path, 7, 1000);
  const AuditToken execed = source.exec(42, browser.path);
  EXPECT_NE(execed, first);
  EXPECT_EQ(execed.startTime, first.startTime);
  EXPECT_EQ(source.parentPID(42), 7);
  EXPECT_FALSE(source.identityOfProcess(first));
  EXPECT_EQ(source.identityOfProcess(execed), browser);

  source.end(42);
  EXPECT_FALSE(source.auditToken(42));
  EXPECT_FALSE(source.identityOfProcess(execed));
  const AuditToken reused = source.start(42, browser.path, 9, 2000);
  EXPECT_NE(reused, execed);
  EXPECT_FALSE(source.identityOfProcess(execed));
}

}  // namespace
}  // namespace corvane
