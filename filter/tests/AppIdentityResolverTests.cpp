#include "corvane/filter/AppIdentityResolver.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ChildProcess.hpp"
#include "CodeIdentityFixture.hpp"
#include "CountingCodeIdentitySource.hpp"
#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/SimulatedCodeIdentitySource.hpp"

namespace corvane {
namespace {

const CodeIdentity browser{"/usr/bin/browser", std::string(64, 'b'), "org.example.browser", "TEAM123", false};
const CodeIdentity resolverDaemon{"/usr/lib/systemd/systemd-resolved", std::string(64, 'e'), "org.systemd.resolved",
                                  std::nullopt, true};
const CodeIdentity shell{"/usr/bin/dash", std::string(64, 'c'), std::nullopt, std::nullopt, false};

AppIdentity identityOf(const CodeIdentity& code) {
  return AppIdentity{code.signingIdentifier, code.teamIdentifier, code.path, code.cdhash};
}

class AppIdentityResolverTest : public ::testing::Test {
 protected:
  AppIdentityResolverTest() {
    source->setFile(browser);
    source->setFile(resolverDaemon);
    source->setFile(shell);
  }

  // The process now runs `code` instead of what it started with (its file changed under it,
  // as the simulation's way to make a later reading differ).
  void runsNow(std::int32_t pid, std::optional<CodeIdentity> code) {
    auto process = *source->process(pid);
    process.code = std::move(code);
    source->setProcess(process);
  }

  std::shared_ptr<SimulatedCodeIdentitySource> source = std::make_shared<SimulatedCodeIdentitySource>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{700000000});
  AppIdentityResolver resolver{source, clock, 30};
};

TEST_F(AppIdentityResolverTest, NamesTheProgramFromTheCodeItRuns) {
  const AuditToken app = source->start(100, browser.path, 50);
  const AuditToken daemon = source->start(101, resolverDaemon.path, 1);
  const AuditToken unsignedShell = source->start(102, shell.path, 50);

  EXPECT_EQ(resolver.resolve(app), (ResolvedApp{100, identityOf(browser), false}));
  EXPECT_EQ(resolver.resolve(daemon), (ResolvedApp{101, identityOf(resolverDaemon), true}));
  // An unsigned program keeps its code-directory hash beside its path.
  EXPECT_EQ(resolver.resolve(unsignedShell),
            (ResolvedApp{102, AppIdentity{std::nullopt, std::nullopt, shell.path, shell.cdhash}, false}));
  const AuditToken::Bytes bytes = app.bytes();
  EXPECT_EQ(resolver.resolve(bytes), resolver.resolve(app));
}

TEST_F(AppIdentityResolverTest, WithoutAWholeTokenThereIsNoProgram) {
  source->start(100, browser.path, 50);
  const AuditToken::Bytes bytes = source->auditToken(100)->bytes();
  const std::vector<std::uint8_t> longer(33, 0);
  for (std::span<const std::uint8_t> token :
       {std::span<const std::uint8_t>{}, std::span<const std::uint8_t>(bytes.data(), 31),
        std::span<const std::uint8_t>(longer)}) {
    EXPECT_EQ(resolver.resolve(token), ResolvedApp{}) << token.size() << " bytes";
  }
  EXPECT_EQ(resolver.resolve(std::nullopt), ResolvedApp{});
  EXPECT_EQ(ResolvedApp{}.identity, (AppIdentity{std::nullopt, std::nullopt, "", std::nullopt}));
  EXPECT_EQ(source->processReads(), 0);
}

TEST_F(AppIdentityResolverTest, AResolutionIsReusedForThirtySecondsWhateverRunsMeanwhile) {
  const AuditToken app = source->start(100, browser.path, 50);
  const ResolvedApp first = resolver.resolve(app);
  runsNow(100, shell);
  clock->advance(std::chrono::milliseconds(29999));
  EXPECT_EQ(resolver.resolve(app), first);
  EXPECT_EQ(source->processReads(), 1);

  clock->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(resolver.resolve(app).identity, identityOf(shell));
  EXPECT_EQ(source->processReads(), 2);
}

TEST_F(AppIdentityResolverTest, ForgottenResolutionsAreReadAgainAtOnce) {
  // As when the identity manifest renames programs: the next look reads the code again.
  const AuditToken app = source->start(100, browser.path, 50);
  EXPECT_EQ(resolver.resolve(app).identity, identityOf(browser));
  runsNow(100, shell);
  EXPECT_EQ(resolver.resolve(app).identity, identityOf(browser)) << "still cached";
  resolver.forgetResolutions();
  EXPECT_EQ(resolver.knownResolution(app), std::nullopt);
  EXPECT_EQ(resolver.resolve(app).identity, identityOf(shell));
  EXPECT_EQ(source->processReads(), 2);
}

TEST_F(AppIdentityResolverTest, AProgramExecedAtTheSamePidIsResolvedAfresh) {
  const AuditToken before = source->start(100, shell.path, 50);
  EXPECT_EQ(resolver.resolve(before).identity, identityOf(shell));
  const AuditToken after = source->exec(100, browser.path);
  EXPECT_EQ(resolver.resolve(after), (ResolvedApp{100, identityOf(browser), false}));

  source->end(100);
  const AuditToken reused = source->start(100, resolverDaemon.path, 1, 5000);
  EXPECT_EQ(resolver.resolve(reused).identity, identityOf(resolverDaemon));
}

TEST_F(AppIdentityResolverTest, CodeThatCannotBeReadLeavesThePathOnlyWhileThePidStillRunsIt) {
  const AuditToken app = source->start(100, browser.path, 50);
  runsNow(100, std::nullopt);
  EXPECT_EQ(resolver.resolve(app),
            (ResolvedApp{100, AppIdentity{std::nullopt, std::nullopt, browser.path, std::nullopt}, false}));

  // The token's process has gone and another runs at its pid: its path is not the token's.
  const AuditToken gone = source->start(101, browser.path, 50);
  source->end(101);
  source->start(101, shell.path, 50, 9999);
  EXPECT_EQ(resolver.resolve(gone), (ResolvedApp{101, AppIdentity{}, false}));
}

TEST_F(AppIdentityResolverTest, AnIdentityProvenForATokenOutlivesAWeakerLaterReadingOfTheSameCode) {
  const AuditToken app = source->start(100, browser.path, 50);
  const ResolvedApp proven = resolver.resolve(app);
  ASSERT_EQ(proven.identity.signingIdentifier, browser.signingIdentifier);

  // The same bytes read as unsigned now (the file at its path was replaced, or its manifest
  // entry removed): the proven identity stands, and each use renews it.
  CodeIdentity sameCodeUnsigned = browser;
  sameCodeUnsigned.signingIdentifier.reset();
  sameCodeUnsigned.teamIdentifier.reset();
  runsNow(100, sameCodeUnsigned);
  for (int day = 0; day < 3; ++day) {
    clock->advance(std::chrono::seconds(80000));
    EXPECT_EQ(resolver.resolve(app), proven) << "after " << day + 1 << " uses";
  }

  // Other bytes are another program, whatever was proven.
  CodeIdentity otherCode = sameCodeUnsigned;
  otherCode.cdhash = std::string(64, 'f');
  runsNow(100, otherCode);
  clock->advance(std::chrono::seconds(31));
  EXPECT_EQ(resolver.resolve(app).identity, identityOf(otherCode));

  // A proof lapses a day after its last use.
  runsNow(100, sameCodeUnsigned);
  clock->advance(std::chrono::seconds(86400));
  EXPECT_EQ(resolver.resolve(app).identity, identityOf(sameCodeUnsigned));

  // A proof belongs to its token: the same program in another process proves nothing for it.
  const AuditToken sibling = source->start(200, browser.path, 50);
  runsNow(200, sameCodeUnsigned);
  EXPECT_EQ(resolver.resolve(sibling).identity.signingIdentifier, std::nullopt);
}

TEST_F(AppIdentityResolverTest, FindsTheParentAndCachesItByTheChild) {
  source->start(50, shell.path, 1);
  source->start(100, browser.path, 50);
  const ResolvedParent expected{50, identityOf(shell), false};
  EXPECT_EQ(resolver.parent(100), expected);

  const int reads = source->processReads();
  runsNow(50, browser);
  EXPECT_EQ(resolver.parent(100), expected);
  EXPECT_EQ(source->processReads(), reads);
  clock->advance(std::chrono::seconds(30));
  EXPECT_EQ(resolver.parent(100)->identity, identityOf(browser));

  // The child's pid now belongs to a process of another parent: the cached parent is not its.
  source->start(60, resolverDaemon.path, 1);
  source->end(100);
  source->start(100, browser.path, 60, 7777);
  EXPECT_EQ(resolver.parent(100), (ResolvedParent{60, identityOf(resolverDaemon), true}));
}

// A known child's parent is known by the parent's own token: the child's parent pid is not read
// again while the parent runs what it ran (a process keeps its parent while the parent lives), and
// a parent that ended is named no more.
TEST_F(AppIdentityResolverTest, AKnownChildsParentIsCheckedByTheParentsTokenNotReadAgain) {
  auto counting = std::make_shared<testing::CountingCodeIdentitySource>(source);
  AppIdentityResolver counted{counting, clock, 30};
  source->start(50, shell.path, 1);
  const AuditToken child = source->start(100, browser.path, 50);
  const ResolvedParent expected{50, identityOf(shell), false};
  EXPECT_EQ(counted.knownParent(child), std::nullopt);
  EXPECT_EQ(counted.parent(100), expected);
  ASSERT_TRUE(counted.knownParent(child));
  const int reads = counting->parentPIDQuestions();
  for (int i = 0; i < 3; ++i) {
    const std::optional<AppIdentityResolver::KnownParent> known = counted.knownParent(child);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->parent, expected);
  }
  EXPECT_EQ(counting->parentPIDQuestions(), reads);

  // The parent ran other code: the child's parent pid is read again, as before.
  source->exec(50, resolverDaemon.path);
  counted.knownParent(child);
  EXPECT_GT(counting->parentPIDQuestions(), reads);

  // The parent ended and the first process took the child over: no parent.
  source->end(50);
  EXPECT_EQ(source->start(100, browser.path, 1), child);
  const std::optional<AppIdentityResolver::KnownParent> orphan = counted.knownParent(child);
  ASSERT_TRUE(orphan);
  EXPECT_EQ(orphan->parent, std::nullopt);
}

// A child looked up while its parent is known by token (its siblings' connections keep it known)
// is named at once afterwards, as after a read: else every later flow of that child would wait for
// the slower path until the parent's token expired.
TEST_F(AppIdentityResolverTest, AChildLookedUpByItsParentsKnownTokenIsKnownAtOnceAfterwards) {
  const AuditToken parentToken = source->start(50, shell.path, 1, 400);
  const AuditToken child = source->start(100, browser.path, 50);
  source->start(101, browser.path, 50);
  const ResolvedParent asShell{50, identityOf(shell), false};
  ASSERT_EQ(resolver.parent(100), asShell);
  // Past the lifetime a sibling's kernel report names the parent anew by its token; the child's
  // own link has expired.
  clock->advance(std::chrono::seconds(31));
  ASSERT_EQ(resolver.parent(101, parentToken), asShell);
  EXPECT_EQ(resolver.knownParent(child), std::nullopt);
  EXPECT_EQ(resolver.parent(100), asShell);
  const std::optional<AppIdentityResolver::KnownParent> known = resolver.knownParent(child);
  ASSERT_TRUE(known);
  EXPECT_EQ(known->parent, asShell);
}

TEST_F(AppIdentityResolverTest, ChildrenOfOneParentReadItsCodeOnceUntilItChanges) {
  source->start(50, shell.path, 1);
  for (int pid = 100; pid < 110; ++pid) source->start(pid, browser.path, 50);
  const ResolvedParent asShell{50, identityOf(shell), false};
  EXPECT_EQ(resolver.parent(100), asShell);
  const int reads = source->processReads();
  for (int pid = 101; pid < 110; ++pid) EXPECT_EQ(resolver.parent(pid), asShell) << pid;
  EXPECT_EQ(source->processReads(), reads) << "the parent's code was read again for each child";

  // The parent execs another program: a child seen after it names the new one, not the shell.
  source->exec(50, resolverDaemon.path);
  source->start(110, browser.path, 50);
  EXPECT_EQ(resolver.parent(110), (ResolvedParent{50, identityOf(resolverDaemon), true}));

  // The parent ends and its pid goes to a process of another start: read afresh too.
  source->end(50);
  source->start(50, shell.path, 1, 9999);
  source->start(111, browser.path, 50);
  EXPECT_EQ(resolver.parent(111), asShell);

  // Forgotten with the resolutions, and not reused past the lifetime.
  const int before = source->processReads();
  resolver.forgetResolutions();
  source->start(112, browser.path, 50);
  EXPECT_EQ(resolver.parent(112), asShell);
  EXPECT_GT(source->processReads(), before);
  const int afterForget = source->processReads();
  runsNow(50, browser);
  clock->advance(std::chrono::seconds(30));
  source->start(113, browser.path, 50);
  EXPECT_EQ(resolver.parent(113)->identity, identityOf(browser));
  EXPECT_GT(source->processReads(), afterForget);
}

// A parent given by the token the kernel read as its child connected (its pid, start and
// executable): named by that token without a question to /proc once it was read, read afresh for
// a process given its pid later or after an exec, and looked up as for any process once it has
// ended.
TEST_F(AppIdentityResolverTest, AParentGivenByItsTokenIsReadOnceAndOnlyWhileItRunsThatCode) {
  const auto counting = std::make_shared<testing::CountingCodeIdentitySource>(source);
  AppIdentityResolver byToken{counting, clock, 30};
  const AuditToken parentToken = source->start(50, shell.path, 1, 400);
  for (int pid = 100; pid < 105; ++pid) source->start(pid, browser.path, 50);
  const ResolvedParent asShell{50, identityOf(shell), false};
  ASSERT_EQ(byToken.parent(100, parentToken), asShell);
  const int questions = counting->questions();
  for (int pid = 101; pid < 105; ++pid) EXPECT_EQ(byToken.parent(pid, parentToken), asShell) << pid;
  EXPECT_EQ(counting->questions(), questions) << "the parent was read again for a later child";
  // Named by a look-up of the child counts too: the same token.
  source->start(105, browser.path, 50);
  const int beforeLookUp = counting->questions();
  EXPECT_EQ(byToken.parent(105), asShell);
  EXPECT_GT(counting->questions(), beforeLookUp) << "a look-up reads the child's parent";

  // The first process, or none, is no parent, and nothing is read for it.
  const int beforeNone = counting->questions();
  EXPECT_FALSE(byToken.parent(100, AuditToken{1, 1, 8, 9}));
  EXPECT_FALSE(byToken.parent(100, AuditToken{0, 0, 0, 0}));
  EXPECT_EQ(counting->questions(), beforeNone);

  // The parent after an exec (another executable): read afresh, named by what it runs now.
  const AuditToken execd = source->exec(50, resolverDaemon.path);
  const int beforeExec = counting->questions();
  EXPECT_EQ(byToken.parent(101, execd), (ResolvedParent{50, identityOf(resolverDaemon), true}));
  EXPECT_GT(counting->questions(), beforeExec);
  // Its pid given to a process of another start: that one is read, not either named before.
  source->end(50);
  const AuditToken reused = source->start(50, resolverDaemon.path, 1, 401);
  runsNow(50, browser);
  const int beforeReused = counting->questions();
  EXPECT_EQ(byToken.parent(102, reused), (ResolvedParent{50, identityOf(browser), false}));
  EXPECT_GT(counting->questions(), beforeReused);

  // A parent that ended since its child connected: the child's parent now (here, none).
  source->end(50);
  source->start(106, browser.path, 1);
  EXPECT_FALSE(byToken.parent(106, AuditToken{77, 5, 8, 9}));
  source->start(60, shell.path, 1, 600);
  source->start(107, browser.path, 60);
  EXPECT_EQ(byToken.parent(107, AuditToken{77, 5, 8, 9}), (ResolvedParent{60, identityOf(shell), false}));

  // Forgotten with the resolutions, and not past the lifetime.
  const AuditToken again = source->start(50, shell.path, 1, 400);
  ASSERT_EQ(again, parentToken);
  ASSERT_EQ(byToken.parent(100, parentToken), asShell);
  byToken.forgetResolutions();
  const int beforeForget = counting->questions();
  EXPECT_EQ(byToken.parent(100, parentToken), asShell);
  EXPECT_GT(counting->questions(), beforeForget);
  const int beforeExpiry = counting->questions();
  clock->advance(std::chrono::seconds(30));
  EXPECT_EQ(byToken.parent(100, parentToken), asShell);
  EXPECT_GT(counting->questions(), beforeExpiry);
}

TEST_F(AppIdentityResolverTest, SomeProcessesHaveNoParent) {
  source->start(50, shell.path, 1);
  source->start(100, browser.path, 50);
  source->start(101, browser.path, 0);
  EXPECT_FALSE(resolver.parent(0));
  EXPECT_FALSE(resolver.parent(-5));
  EXPECT_FALSE(resolver.parent(50)) << "its parent is the system's first process";
  EXPECT_FALSE(resolver.parent(101));
  EXPECT_FALSE(resolver.parent(999)) << "no such process";

  // A parent whose path cannot be read is not cached: the next call reads again.
  source->end(50);
  EXPECT_FALSE(resolver.parent(100));
  source->start(50, shell.path, 1);
  EXPECT_EQ(resolver.parent(100), (ResolvedParent{50, identityOf(shell), false}));

  // A parent whose code cannot be read is named by its path.
  runsNow(50, std::nullopt);
  clock->advance(std::chrono::seconds(30));
  EXPECT_EQ(resolver.parent(100),
            (ResolvedParent{50, AppIdentity{std::nullopt, std::nullopt, shell.path, std::nullopt}, false}));
}

TEST_F(AppIdentityResolverTest, ManyThreadsResolveAtOnce) {
  std::vector<AuditToken> tokens;
  for (int pid = 100; pid < 140; ++pid) tokens.push_back(source->start(pid, pid % 2 ? browser.path : shell.path, 50));
  source->start(50, shell.path, 1);
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const AuditToken& token = tokens[static_cast<std::size_t>((round + t) % 40)];
        const ResolvedApp app = resolver.resolve(token);
        const CodeIdentity& expected = token.pid % 2 ? browser : shell;
        if (app.pid != token.pid || app.identity != identityOf(expected)) ++wrong;
        if (!resolver.parent(token.pid) || resolver.parent(token.pid)->pid != 50) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The same, on this machine's processes.
class AppIdentityResolverOnLinuxTest : public ::testing::Test {
 protected:
  testing::CodeIdentityFixture files;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{700000000});
};

TEST_F(AppIdentityResolverOnLinuxTest, NamesAChildAndItsParentTheTestProcess) {
  const auto program = files.copyProgram("worker");
  files.writeManifest("m.json", R"([{"path": ")" + program.string() +
                                    R"(", "signingIdentifier": "org.example.worker", "teamIdentifier": "TEAM123"}])");
  auto source = std::make_shared<ProcCodeIdentitySource>(files.settings());
  AppIdentityResolver resolver(source, clock, 30);
  testing::ChildProcess child(program.string(), {"30"});
  child.release();

  const ResolvedApp app = resolver.resolve(source->auditToken(child.pid()));
  EXPECT_EQ(
      app,
      (ResolvedApp{child.pid(),
                   AppIdentity{"org.example.worker", "TEAM123", program.string(), testing::sha256Of(program)}, false}));

  const std::optional<ResolvedParent> parent = resolver.parent(child.pid());
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->pid, ::getpid());
  EXPECT_EQ(parent->identity.path, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(parent->identity.cdhash, testing::sha256Of("/proc/self/exe"));
  EXPECT_EQ(parent->identity.signingIdentifier, std::nullopt);
}

TEST_F(AppIdentityResolverOnLinuxTest, AProgramKeepsItsProvenIdentityAfterAnUpgradeReplacesItsFile) {
  const auto program = files.copyProgram("daemon");
  files.writeManifest("m.json",
                      R"([{"path": ")" + program.string() + R"(", "signingIdentifier": "org.example.daemon"}])");
  auto source = std::make_shared<ProcCodeIdentitySource>(files.settings());
  AppIdentityResolver resolver(source, clock, 30);
  testing::ChildProcess child(program.string(), {"30"});
  child.release();
  const std::optional<AuditToken> token = source->auditToken(child.pid());
  ASSERT_TRUE(token);
  const ResolvedApp proven = resolver.resolve(token);
  ASSERT_EQ(proven.identity.signingIdentifier, "org.example.daemon");

  files.copyProgram("daemon.new", "new");
  std::filesystem::rename(files.bin() / "daemon.new", program);
  clock->advance(std::chrono::seconds(31));
  EXPECT_EQ(resolver.resolve(token), proven);
  // Without the proof, the running code is unsigned: the manifest's path now names another file.
  AppIdentityResolver fresh(source, clock, 30);
  const ResolvedApp unproven = fresh.resolve(token);
  EXPECT_EQ(unproven.identity.signingIdentifier, std::nullopt);
  EXPECT_EQ(unproven.identity.cdhash, proven.identity.cdhash);

  const pid_t pid = child.pid();
  child.stop();
  clock->advance(std::chrono::seconds(31));
  EXPECT_EQ(resolver.resolve(token), (ResolvedApp{pid, AppIdentity{}, false})) << "the process has ended";
}

}  // namespace
}  // namespace corvane
