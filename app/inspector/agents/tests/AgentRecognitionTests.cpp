// Which program is the agent: the recognition table in its order on this system's paths, the
// script an interpreter runs read from recorded /proc trees (a reused pid, a process gone, the
// memory by pid and start) and from a node script running on this machine, and the sessions that
// follow from it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "AgentCallBuilder.hpp"
#include "ChildProcess.hpp"
#include "RecordedProcessTable.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/agents/AgentSession.hpp"
#include "corvane/app/inspector/agents/InterpreterScripts.hpp"
#include "corvane/platform/linux/SystemClock.hpp"

namespace corvane {
namespace {

AppIdentity identity(std::optional<std::string> signing, std::string path) {
  return AppIdentity{std::move(signing), std::nullopt, std::move(path), std::nullopt};
}

TEST(AgentRecognitionTest, TheTableDecidesInItsOrder) {
  struct Case {
    const char* what;
    AppIdentity app;
    std::optional<std::string> script;
    AgentApp expected;
  };
  const std::string native = "/home/ada/.local/share/claude/versions/2.0.14";
  const std::string npmClaude = "/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js";
  const std::string codexBinary =
      "/usr/lib/node_modules/@openai/codex/vendor/x86_64-unknown-linux-musl/codex/codex-x86_64-unknown-linux-musl";
  const std::vector<Case> cases = {
      {"identifier holding claude-code",
       identity("com.anthropic.Claude-Code", "/opt/cc/run"),
       {},
       {"Claude Code", "Claude Code", "/opt/cc/run"}},
      {"identifier claude", identity("Claude", "/opt/x/agent"), {}, {"Claude Code", "Claude Code", "/opt/x/agent"}},
      {"executable claude",
       identity({}, "/home/ada/.local/bin/claude"),
       {},
       {"Claude Code", "Claude Code", "/home/ada/.local/bin/claude"}},
      {"the native build's versions folder", identity({}, native), {}, {"Claude Code", "Claude Code", native}},
      {"the npm package's script",
       identity("deb.nodejs.node", "/usr/bin/node"),
       npmClaude,
       {"Claude Code", "Claude Code", npmClaude}},
      {"the npm link run by node",
       identity("deb.nodejs.node", "/usr/bin/node"),
       "/usr/bin/claude",
       {"Claude Code", "Claude Code", "/usr/bin/claude"}},
      {"the deb Cursor",
       identity("deb.cursor.cursor", "/usr/share/cursor/cursor"),
       {},
       {"Cursor", "Cursor", "/usr/share/cursor/cursor"}},
      {"an AppImage's Cursor",
       identity({}, "/tmp/.mount_CursorAbC123/usr/share/cursor/cursor"),
       {},
       {"Cursor", "Cursor", "/tmp/.mount_CursorAbC123/usr/share/cursor/cursor"}},
      {"an identifier holding cursor",
       identity("deb.cursor-nightly.cursor-nightly", "/opt/c/bin"),
       {},
       {"Cursor", "Cursor", "/opt/c/bin"}},
      {"an identifier holding codex",
       identity("deb.codex.codex", "/usr/bin/cx"),
       {},
       {"Codex CLI", "Codex CLI", "/usr/bin/cx"}},
      {"executable codex",
       identity({}, "/usr/local/bin/Codex"),
       {},
       {"Codex CLI", "Codex CLI", "/usr/local/bin/Codex"}},
      {"the binary Codex's npm package starts", identity({}, codexBinary), {}, {"Codex CLI", "Codex CLI", codexBinary}},
      // The first test that holds decides: claude's executable before codex's identifier.
      {"claude before codex",
       identity("deb.codex.codex", "/usr/bin/claude"),
       {},
       {"Claude Code", "Claude Code", "/usr/bin/claude"}},
      // A script decides alone: node's own identifier is not read.
      {"another script",
       identity("deb.nodejs.node", "/usr/bin/node"),
       "/home/ada/tools/review.mjs",
       {"/home/ada/tools/review.mjs", "review.mjs", "/home/ada/tools/review.mjs"}},
      {"a program with an identifier",
       identity("deb.curl.curl", "/usr/bin/curl"),
       {},
       {"deb.curl.curl", "curl", "/usr/bin/curl"}},
      {"a program without one",
       identity({}, "/opt/Tools/Agent"),
       {},
       {"/opt/Tools/Agent", "Agent", "/opt/Tools/Agent"}},
      {"node with no script",
       identity("deb.nodejs.node", "/usr/bin/node"),
       {},
       {"deb.nodejs.node", "node", "/usr/bin/node"}},
      // Visual Studio Code is not an agent of the table.
      {"code", identity({}, "/usr/share/code/code"), {}, {"/usr/share/code/code", "code", "/usr/share/code/code"}},
  };
  for (const Case& c : cases) EXPECT_EQ(AgentApp::of(c.app, c.script), c.expected) << c.what;
}

TEST(AgentRecognitionTest, TheScriptIsFoundInEachInterpretersArguments) {
  using Args = std::vector<std::string>;
  struct Case {
    const char* interpreter;
    Args arguments;
    std::optional<std::string> expected;
  };
  const std::optional<std::string> folder = "/home/ada/shop";
  const std::vector<Case> cases = {
      {"node", {"node", "/usr/bin/claude", "-p", "hi"}, "/usr/bin/claude"},
      {"node", {"/usr/bin/node", "--no-warnings", "--max-old-space-size", "4096", "cli.js"}, "/home/ada/shop/cli.js"},
      {"node", {"node", "-r", "ts-node/register", "--inspect=9229", "./src/../agent.js"}, "/home/ada/shop/agent.js"},
      {"node", {"node", "--", "/opt/a.js"}, "/opt/a.js"},
      {"node", {"node", "-e", "fetch('x')"}, std::nullopt},
      {"node", {"node", "--print", "1"}, std::nullopt},
      {"node", {"node"}, std::nullopt},
      {"node", {"node", "-"}, std::nullopt},
      {"bun", {"bun", "run", "--cwd", "/x", "/srv/agent.ts"}, "/srv/agent.ts"},
      {"bun", {"bun", "/srv/agent.ts"}, "/srv/agent.ts"},
      {"bun", {"bun", "x", "cowsay"}, std::nullopt},
      {"deno", {"deno", "run", "--allow-net", "-c", "deno.json", "main.ts"}, "/home/ada/shop/main.ts"},
      {"deno", {"deno", "eval", "console.log(1)"}, std::nullopt},
      {"python3", {"/usr/bin/python3", "-u", "/usr/local/bin/aider", "--model", "x"}, "/usr/local/bin/aider"},
      {"python3", {"python3", "-W", "ignore", "-X", "utf8", "agent.py"}, "/home/ada/shop/agent.py"},
      {"python3", {"python3", "-Wignore", "agent.py"}, "/home/ada/shop/agent.py"},
      {"python3", {"python3", "-m", "aider"}, std::nullopt},
      {"python3", {"python3", "-uc", "print(1)"}, std::nullopt},
      {"ruby", {"ruby", "agent.rb"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InterpreterScripts::scriptOf(c.interpreter, c.arguments, folder), c.expected) << c.arguments.back();
  }
  // A relative script with no known working folder names nothing rather than a wrong place.
  EXPECT_EQ(InterpreterScripts::scriptOf("node", Args{"node", "cli.js"}, std::nullopt), std::nullopt);

  EXPECT_EQ(InterpreterScripts::interpreterOf(identity({}, "/usr/bin/node")), "node");
  EXPECT_EQ(InterpreterScripts::interpreterOf(identity({}, "/usr/bin/nodejs")), "node");
  EXPECT_EQ(InterpreterScripts::interpreterOf(identity({}, "/usr/bin/python3.11")), "python3");
  EXPECT_EQ(InterpreterScripts::interpreterOf(identity({}, "/home/a/.bun/bin/bun")), "bun");
  EXPECT_EQ(InterpreterScripts::interpreterOf(identity({}, "/usr/bin/deno")), "deno");
  EXPECT_EQ(InterpreterScripts::interpreterOf(identity({}, "/usr/bin/python3.11-config")), std::nullopt);
  EXPECT_EQ(InterpreterScripts::interpreterOf(identity({}, "/usr/bin/claude")), std::nullopt);
}

class RecordedProcessesTest : public ::testing::Test {
 protected:
  // The machine booted 1000 s before the tests' epoch; 100 ticks a second.
  InterpreterScripts scripts() {
    return InterpreterScripts({recorded.table(), testing::testEpoch - 1000.0, 100, 4096});
  }
  static std::uint64_t ticksAt(double secondsAfterEpoch) {
    return static_cast<std::uint64_t>((1000.0 + secondsAfterEpoch) * 100);
  }

  testing::RecordedProcessTable recorded;
  const AppIdentity node = identity("deb.nodejs.node", "/usr/bin/node");
};

TEST_F(RecordedProcessesTest, NodeRunningClaudeCodesNpmScriptIsClaudeCode) {
  recorded.add(4100, 4000, 4100, 4000, 34816, ticksAt(-30), "node");
  recorded.setArguments(4100, {"node", "/usr/bin/claude", "--continue"});
  recorded.setWorkingDirectory(4100, "/home/ada/shop");
  InterpreterScripts named = scripts();
  const auto script = named.script(node, 4100, testing::testEpoch);
  EXPECT_EQ(script, "/usr/bin/claude");
  EXPECT_EQ(AgentApp::of(node, script).name, "Claude Code");

  // Another program's flows are never read.
  EXPECT_EQ(named.script(identity({}, "/usr/bin/curl"), 4100, testing::testEpoch), std::nullopt);
}

TEST_F(RecordedProcessesTest, AReusedPidOrAProcessGoneKeepsTheInterpretersName) {
  InterpreterScripts named = scripts();
  // The exchange began at the epoch; the process now holding the pid began ten seconds later.
  recorded.add(4200, 1, 4200, 4200, 0, ticksAt(10), "node");
  recorded.setArguments(4200, {"node", "/home/ada/tools/later.mjs"});
  EXPECT_EQ(named.script(node, 4200, testing::testEpoch), std::nullopt);
  // An exchange of that later process is named.
  EXPECT_EQ(named.script(node, 4200, testing::testEpoch + 11.0), "/home/ada/tools/later.mjs");
  // A process gone is not read.
  EXPECT_EQ(named.script(node, 4300, testing::testEpoch), std::nullopt);
  EXPECT_EQ(AgentApp::of(node, std::nullopt).name, "node");
}

TEST_F(RecordedProcessesTest, WhatWasReadIsKeptByPidAndStart) {
  InterpreterScripts named = scripts();
  recorded.add(4400, 1, 4400, 4400, 0, ticksAt(-5), "node");
  recorded.setArguments(4400, {"node", "/srv/first.js"});
  EXPECT_EQ(named.script(node, 4400, testing::testEpoch), "/srv/first.js");
  // The same process rewrote its command line: the name read first holds.
  recorded.setArguments(4400, {"node", "/srv/rewritten.js"});
  EXPECT_EQ(named.script(node, 4400, testing::testEpoch + 1.0), "/srv/first.js");
  // A new process on the pid (another start) is read afresh.
  recorded.add(4400, 1, 4400, 4400, 0, ticksAt(2), "node");
  recorded.setArguments(4400, {"node", "/srv/second.js"});
  EXPECT_EQ(named.script(node, 4400, testing::testEpoch + 3.0), "/srv/second.js");
}

TEST_F(RecordedProcessesTest, ANativeInstallAndTheDebCursorNeedNoScript) {
  InterpreterScripts named = scripts();
  const AppIdentity native = identity({}, "/home/ada/.local/share/claude/versions/2.0.14");
  const AppIdentity cursor = identity("deb.cursor.cursor", "/usr/share/cursor/cursor");
  recorded.add(4500, 1, 4500, 4500, 0, ticksAt(-100), "claude");
  recorded.setArguments(4500, {"claude"});
  recorded.add(4600, 1, 4600, 4600, 0, ticksAt(-100), "cursor");
  recorded.setArguments(4600, {"/usr/share/cursor/cursor", "--type=utility"});
  EXPECT_EQ(named.script(native, 4500, testing::testEpoch), std::nullopt);
  EXPECT_EQ(named.script(cursor, 4600, testing::testEpoch), std::nullopt);
  EXPECT_EQ(AgentApp::of(native).name, "Claude Code");
  EXPECT_EQ(AgentApp::of(cursor).name, "Cursor");
}

TEST(AgentRecognitionSessionsTest, TwoInstallsOfOneAgentFormOneStreamAndScriptsSplitNode) {
  agents::AgentPrices prices;
  AgentCall native = testing::callAt(0, "/home/ada/.local/share/claude/versions/2.0.14");
  AgentCall npm = testing::callAt(60, "/usr/bin/node");
  npm.script = "/usr/bin/claude";
  AgentCall review = testing::callAt(30, "/usr/bin/node");
  review.script = "/home/ada/tools/review.mjs";
  AgentCall plainNode = testing::callAt(40, "/usr/bin/node");
  const std::vector<AgentCall> calls = {native, npm, review, plainNode};
  const std::vector<AgentSession> sessions = AgentSession::sessions(calls, prices);
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].app, (AgentApp{"Claude Code", "Claude Code", "/home/ada/.local/share/claude/versions/2.0.14"}));
  EXPECT_EQ(sessions[0].calls.size(), 2u);
  EXPECT_EQ(sessions[1].app.name, "node");
  EXPECT_EQ(sessions[2].app.name, "review.mjs");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// This machine's /proc and boot clock: a node script started as an agent would be, in a folder of
// its own, is named by its script for an exchange after its start and not for one before it.
TEST(InterpreterScriptsOnThisMachine, ARunningNodeScriptIsNamedByItsScript) {
  if (::access("/usr/bin/node", X_OK) != 0) GTEST_SKIP() << "nodejs is not installed (scripts/bootstrap installs it)";
  testing::TempFolder folder;
  const std::filesystem::path script = folder.path() / "review-agent.mjs";
  std::ofstream(script) << "setTimeout(() => {}, 60000);\n";
  const Date before = SystemClock().now() - 2.0;
  testing::ChildProcess node("/usr/bin/node", {"--no-warnings", script.string()});
  node.release();
  const Date after = SystemClock().now() + 1.0;
  const auto scripts = InterpreterScripts::ofThisMachine();
  const AppIdentity identity{"deb.nodejs.node", std::nullopt, "/usr/bin/node", std::nullopt};
  EXPECT_EQ(scripts->script(identity, node.pid(), after), script.string());
  const AgentApp app = AgentApp::of(identity, scripts->script(identity, node.pid(), after));
  EXPECT_EQ(app.name, "review-agent.mjs");
  // An exchange from before the process began is another process's.
  EXPECT_EQ(InterpreterScripts::ofThisMachine()->script(identity, node.pid(), before), std::nullopt);
  node.stop();
}

}  // namespace
}  // namespace corvane
