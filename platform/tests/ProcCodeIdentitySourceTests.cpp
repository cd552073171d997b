#include "corvane/platform/linux/ProcCodeIdentitySource.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.hpp"
#include "CodeIdentityFixture.hpp"

namespace corvane {
namespace {

using testing::ChildProcess;
using testing::CodeIdentityFixture;
using testing::sha256Of;

std::string manifestEntry(const std::filesystem::path& path, const std::string& identifier,
                          const std::string& extra = "") {
  return R"({"path": ")" + path.string() + R"(", "signingIdentifier": ")" + identifier + "\"" + extra + "}";
}

// The owner of the program the copies are made of, -1 when it cannot be read.
std::int64_t sleepProgramOwner() {
  struct ::stat info {};
  if (::stat(testing::sleepProgram().c_str(), &info) != 0) return -1;
  return info.st_uid;
}

class ProcCodeIdentitySourceTest : public ::testing::Test {
 protected:
  CodeIdentityFixture files;
};

TEST_F(ProcCodeIdentitySourceTest, AFileIsNamedByItsPathAndTheSha256OfItsBytes) {
  const auto first = files.copyProgram("first");
  const auto second = files.copyProgram("second");
  const auto changed = files.copyProgram("changed", "x");
  std::filesystem::create_symlink(first, files.bin() / "link");
  ProcCodeIdentitySource source(files.settings());

  const auto a = source.identityOfFile(first);
  const auto b = source.identityOfFile(second);
  const auto c = source.identityOfFile(changed);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->path, std::filesystem::canonical(first).string());
  EXPECT_EQ(a->cdhash, sha256Of(first));
  EXPECT_EQ(a->cdhash.size(), 64u);
  EXPECT_NE(a->path, b->path);
  EXPECT_EQ(a->cdhash, b->cdhash) << "two copies are the same program";
  EXPECT_NE(a->cdhash, c->cdhash) << "one more byte is another program";
  EXPECT_EQ(*a, (CodeIdentity{a->path, a->cdhash, std::nullopt, std::nullopt, false})) << "nothing vouches for it";

  EXPECT_EQ(source.identityOfFile(files.bin() / "link"), a) << "a link names the file it leads to";
  EXPECT_FALSE(source.identityOfFile(files.bin() / "absent"));
  EXPECT_FALSE(source.identityOfFile(files.bin())) << "a folder is no program";
}

TEST_F(ProcCodeIdentitySourceTest, TheManifestNamesAProgramWhoseBytesMatchItsDigest) {
  const auto product = files.copyProgram("corvanectl");
  const auto resolver = files.copyProgram("resolved", "r");
  const auto tampered = files.copyProgram("tampered", "t");
  files.writeManifest("product.json",
                      "[" +
                          manifestEntry(product, "quillot.corvane.cli",
                                        R"(, "teamIdentifier": "QJ2HV6TW3Z", "sha256": ")" + sha256Of(product) + "\"") +
                          ", " +
                          manifestEntry(resolver, "org.systemd.resolved",
                                        R"(, "system": true, "sha256": ")" + sha256Of(resolver) + "\"") +
                          ", " +
                          manifestEntry(tampered, "quillot.corvane.guard",
                                        R"(, "teamIdentifier": "QJ2HV6TW3Z", "sha256": ")" + sha256Of(product) + "\"") +
                          "]");
  ProcCodeIdentitySource source(files.settings());

  const auto cli = source.identityOfFile(product);
  ASSERT_TRUE(cli);
  EXPECT_EQ(cli->signingIdentifier, "quillot.corvane.cli");
  EXPECT_EQ(cli->teamIdentifier, "QJ2HV6TW3Z");
  EXPECT_FALSE(cli->system);

  const auto system = source.identityOfFile(resolver);
  ASSERT_TRUE(system);
  EXPECT_EQ(system->signingIdentifier, "org.systemd.resolved");
  EXPECT_EQ(system->teamIdentifier, std::nullopt);
  EXPECT_TRUE(system->system);

  const auto changed = source.identityOfFile(tampered);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->signingIdentifier, std::nullopt) << "bytes that differ from the manifest's digest are unsigned";
  EXPECT_EQ(changed->teamIdentifier, std::nullopt);

  // The same bytes at a path the manifest does not name are unsigned too.
  EXPECT_EQ(source.identityOfFile(files.copyProgram("copy-of-cli"))->signingIdentifier, std::nullopt);
  // A manifest its expected owner does not own counts for nothing.
  EXPECT_EQ(ProcCodeIdentitySource(files.settings(::geteuid() + 1)).identityOfFile(product)->signingIdentifier,
            std::nullopt);
}

TEST_F(ProcCodeIdentitySourceTest, AnEntryWithoutDigestVouchesOnlyForAFileNobodyElseCanReplace) {
  const auto tool = files.copyProgram("tool");
  files.writeManifest("admin.json", "[" + manifestEntry(tool, "admin.tool") + "]");
  ProcCodeIdentitySource source(files.settings());
  EXPECT_EQ(source.identityOfFile(tool)->signingIdentifier, "admin.tool");

  ::chmod(tool.c_str(), 0775);
  EXPECT_EQ(source.identityOfFile(tool)->signingIdentifier, std::nullopt) << "its group may write to it";
  ::chmod(tool.c_str(), 0755);
  ::chmod(files.bin().c_str(), 0777);
  EXPECT_EQ(source.identityOfFile(tool)->signingIdentifier, std::nullopt) << "anyone may replace it";
  ::chmod(files.bin().c_str(), 01777);
  EXPECT_EQ(source.identityOfFile(tool)->signingIdentifier, "admin.tool") << "a sticky folder keeps it its owner's";
  ::chmod(files.bin().c_str(), 0755);
  EXPECT_EQ(ProcCodeIdentitySource(files.settings(::geteuid() + 1)).identityOfFile(tool)->signingIdentifier,
            std::nullopt);

  // A digest given for the path, even beside an entry without one, must match.
  files.writeManifest(
      "pinned.json", "[" + manifestEntry(tool, "admin.pinned", R"(, "sha256": ")" + std::string(64, '0') + "\"") + "]");
  EXPECT_EQ(source.identityOfFile(tool)->signingIdentifier, std::nullopt);
}

TEST_F(ProcCodeIdentitySourceTest, AFileDpkgInstalledIsNamedAfterItsPackageWhenItsContentMatches) {
  const auto tool = files.copyProgram("tool");
  const auto edited = files.copyProgram("edited");
  const auto unlisted = files.copyProgram("unlisted");
  const auto manifested = files.copyProgram("manifested");
  files.recordPackage("tools:amd64", tool);
  files.recordPackage("tools:amd64", edited, std::string(32, '0'));
  files.recordPackage("tools:amd64", manifested);
  files.writeManifest("m.json", "[" + manifestEntry(manifested, "admin.manifested") + "]");
  ProcCodeIdentitySource source(files.settings());

  const auto packaged = source.identityOfFile(tool);
  ASSERT_TRUE(packaged);
  EXPECT_EQ(packaged->signingIdentifier, "deb.tools.tool");
  EXPECT_EQ(packaged->teamIdentifier, std::nullopt);
  EXPECT_FALSE(packaged->system);
  EXPECT_EQ(source.identityOfFile(edited)->signingIdentifier, std::nullopt) << "content differs from dpkg's record";
  EXPECT_EQ(source.identityOfFile(unlisted)->signingIdentifier, std::nullopt);
  EXPECT_EQ(source.identityOfFile(manifested)->signingIdentifier, "admin.manifested") << "the manifest comes first";

  ::chmod(tool.c_str(), 0757);
  EXPECT_EQ(source.identityOfFile(tool)->signingIdentifier, std::nullopt) << "others may write to it";
  ::chmod(tool.c_str(), 0755);
  EXPECT_EQ(ProcCodeIdentitySource(files.settings(::geteuid() + 1)).identityOfFile(tool)->signingIdentifier,
            std::nullopt)
      << "not owned by the expected owner";
}

TEST_F(ProcCodeIdentitySourceTest, AnExaminationSaysWhatEachRecordMadeOfTheFile) {
  using Record = ProcCodeIdentitySource::FileExamination::Record;
  const auto tool = files.copyProgram("tool");
  const auto edited = files.copyProgram("edited", "changed");
  const auto loose = files.copyProgram("loose", "loose");
  const auto unlisted = files.copyProgram("unlisted", "unlisted");
  const auto pinned = files.copyProgram("pinned", "pinned");
  const auto named = files.copyProgram("named", "named");
  files.recordPackage("tools:amd64", tool);
  files.recordPackage("tools:amd64", edited, std::string(32, '0'));
  files.recordPackage("tools:amd64", loose);
  ::chmod(loose.c_str(), 0757);
  const std::string pinnedDigest = R"(, "sha256": ")" + std::string(64, 'b') + R"(")";
  files.writeManifest("m.json", "[" + manifestEntry(pinned, "admin.pinned", pinnedDigest) + ", " +
                                    manifestEntry(named, "admin.named", R"(, "teamIdentifier": "TEAM")") + "]");
  ProcCodeIdentitySource source(files.settings());

  struct Case {
    std::filesystem::path file;
    Record manifest;
    Record dpkg;
    std::optional<std::string> package;
    std::optional<std::string> signingIdentifier;
  } cases[] = {
      {tool, Record::none, Record::matches, "tools:amd64", "deb.tools.tool"},
      {edited, Record::none, Record::differs, "tools:amd64", std::nullopt},
      {loose, Record::none, Record::unconfirmed, "tools:amd64", std::nullopt},
      {unlisted, Record::none, Record::none, std::nullopt, std::nullopt},
      {pinned, Record::differs, Record::none, std::nullopt, std::nullopt},
      {named, Record::matches, Record::none, std::nullopt, "admin.named"},
  };
  for (const Case& c : cases) {
    const auto examined = source.examineFile(c.file);
    ASSERT_TRUE(examined) << c.file;
    EXPECT_EQ(examined->manifest, c.manifest) << c.file;
    EXPECT_EQ(examined->dpkg, c.dpkg) << c.file;
    EXPECT_EQ(examined->package, c.package) << c.file;
    EXPECT_EQ(examined->identity, source.identityOfFile(c.file)) << c.file;
    EXPECT_EQ(examined->identity.signingIdentifier, c.signingIdentifier) << c.file;
    EXPECT_EQ(examined->identity.cdhash, sha256Of(c.file)) << c.file;
  }
  EXPECT_EQ(source.examineFile(files.bin() / "missing"), std::nullopt);
}

TEST_F(ProcCodeIdentitySourceTest, OnMergedUsrDpkgsNameInBinCountsForTheSameFile) {
  std::error_code error;
  if (std::filesystem::read_symlink("/bin", error) != "usr/bin" || sleepProgramOwner() != 0) {
    GTEST_SKIP() << "needs /bin as a link to usr/bin and a root-owned " << testing::sleepProgram();
  }
  const std::filesystem::path program = testing::sleepProgram();
  std::ofstream(files.dpkgInfo() / "fakeutils.list") << "/bin\n/bin/" << program.filename().string() << "\n";
  std::ofstream(files.dpkgInfo() / "fakeutils.md5sums")
      << testing::md5Of(program) << "  bin/" << program.filename().string() << "\n";
  ProcCodeIdentitySource source(files.settings(0));
  const auto identity = source.identityOfFile("/bin/" + program.filename().string());
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->path, program.string());
  EXPECT_EQ(identity->signingIdentifier, "deb.fakeutils." + program.filename().string());
}

TEST_F(ProcCodeIdentitySourceTest, TheMachinesOwnDpkgDatabaseNamesItsPrograms) {
  if (!std::filesystem::exists("/var/lib/dpkg/info/coreutils.md5sums") || sleepProgramOwner() != 0) {
    GTEST_SKIP() << "needs Debian's coreutils";
  }
  ProcCodeIdentitySource::Settings settings = files.settings(0);
  settings.dpkgInfoDirectory = "/var/lib/dpkg/info";
  const auto identity = ProcCodeIdentitySource(settings).identityOfFile(testing::sleepProgram());
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->signingIdentifier, "deb.coreutils.sleep");
}

TEST_F(ProcCodeIdentitySourceTest, AFileIsHashedOncePerVersionAndAgainAfterAnyWrite) {
  const auto tool = files.copyProgram("tool");
  ProcCodeIdentitySource source(files.settings());
  const std::string before = source.identityOfFile(tool)->cdhash;
  EXPECT_EQ(source.identityOfFile(tool)->cdhash, before);
  EXPECT_EQ(source.digestCount(), 1u);

  // Same size and, put back by hand, the same modification time: only the change time tells.
  struct ::stat original {};
  ASSERT_EQ(::stat(tool.c_str(), &original), 0);
  const int fd = ::open(tool.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  struct ::stat now {};
  do {
    const char byte = 'X';
    ASSERT_EQ(::pwrite(fd, &byte, 1, 100), 1);
    const struct ::timespec times[2] = {original.st_atim, original.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ASSERT_EQ(::fstat(fd, &now), 0);
    // A coarse file-system clock may need a few rounds before the change time moves.
  } while (now.st_ctim.tv_sec == original.st_ctim.tv_sec && now.st_ctim.tv_nsec == original.st_ctim.tv_nsec);
  ::close(fd);
  ASSERT_EQ(now.st_size, original.st_size);

  const auto after = source.identityOfFile(tool);
  EXPECT_NE(after->cdhash, before);
  EXPECT_EQ(after->cdhash, sha256Of(tool));
  EXPECT_EQ(source.digestCount(), 2u);
}

// A clock whose every reading is a second later than the one before: a hash that looks at it
// between chunks runs out of time after a fixed number of them, whatever the machine's speed.
class TickingClock final : public Clock {
 public:
  Date now() const override { return Date{0}; }
  std::chrono::nanoseconds monotonic() const override { return std::chrono::seconds(ticks_ += step_); }
  std::chrono::nanoseconds continuous() const override { return monotonic(); }
  // Seconds each reading moves on; 0 stops the clock.
  void setStep(std::int64_t seconds) { step_ = seconds; }

 private:
  mutable std::atomic<std::int64_t> ticks_{0};
  std::atomic<std::int64_t> step_{1};
};

// A program whose file claims more bytes than the bound is never read, running or not: a sparse
// tail of 32 GiB costs its maker nothing, and read whole it would hold its reader for many
// seconds. It has no identity at all (no digest, so no manifest entry or package can name it),
// as an unreadable one.
TEST_F(ProcCodeIdentitySourceTest, AFileLargerThanTheBoundIsUnverifiedWithoutBeingRead) {
  const auto huge = files.copyProgram("huge");
  const auto program = testing::readBytes(huge);
  ASSERT_EQ(::truncate(huge.c_str(), off_t{32} << 30), 0);
  const auto small = files.copyProgram("small");
  const auto atBound = files.copyProgram("at-bound");
  const auto overBound = files.copyProgram("over-bound", "x");
  files.writeManifest("named.json",
                      "[" + manifestEntry(huge, "named.huge") + ", " + manifestEntry(overBound, "named.over") + "]");
  ProcCodeIdentitySource::Settings settings = files.settings();
  settings.largestHashedFile = program.size();
  ProcCodeIdentitySource source(settings);

  EXPECT_FALSE(source.identityOfFile(huge));
  EXPECT_FALSE(source.identityOfFile(overBound)) << "one byte past the bound";
  EXPECT_EQ(source.bytesHashed(), 0u);
  EXPECT_EQ(source.digestCount(), 0u);
  EXPECT_EQ(source.identityOfFile(atBound)->cdhash, sha256Of(atBound)) << "a file of the bound's size is hashed";
  EXPECT_EQ(source.identityOfFile(small)->cdhash, sha256Of(small));

  // The program runs (its tail is never mapped); its process is unverified all the same.
  ChildProcess child(huge.string(), {"30"});
  child.release();
  const auto token = source.auditToken(child.pid());
  ASSERT_TRUE(token);
  const std::uint64_t before = source.bytesHashed();
  EXPECT_FALSE(source.identityOfProcess(*token));
  EXPECT_EQ(source.executablePath(child.pid()), huge.string()) << "its path is still known";
  EXPECT_EQ(source.bytesHashed(), before);

  // The default bound keeps such a file out too.
  ProcCodeIdentitySource defaults(files.settings());
  EXPECT_FALSE(defaults.identityOfProcess(*token));
  EXPECT_EQ(defaults.bytesHashed(), 0u);
}

// A hash not done in time is given up between chunks, whatever the file's size; it is not
// remembered as done, so the same version is hashed whole once time allows.
TEST_F(ProcCodeIdentitySourceTest, AHashNotDoneInTimeIsUnverifiedAndTriedAgainLater) {
  const auto slow = files.copyProgram("slow", std::string(std::size_t{4} << 20, 'p'));
  const auto size = std::filesystem::file_size(slow);
  files.writeManifest("slow.json", "[" + manifestEntry(slow, "named.slow") + "]");
  const auto clock = std::make_shared<TickingClock>();
  ProcCodeIdentitySource::Settings settings = files.settings();
  settings.clock = clock;
  settings.hashTimeLimit = std::chrono::seconds(3);
  ProcCodeIdentitySource source(settings);

  EXPECT_FALSE(source.identityOfFile(slow));
  const std::uint64_t givenUp = source.bytesHashed();
  EXPECT_GT(givenUp, 0u);
  EXPECT_LT(givenUp, size / 4) << "stopped after the chunks its time allowed";
  EXPECT_EQ(source.digestCount(), 0u);

  clock->setStep(0);
  const auto identity = source.identityOfFile(slow);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->cdhash, sha256Of(slow));
  EXPECT_EQ(identity->signingIdentifier, "named.slow");
  EXPECT_EQ(source.bytesHashed() - givenUp, size);
}

TEST_F(ProcCodeIdentitySourceTest, ReadsTheTestProcessItself) {
  ProcCodeIdentitySource source(files.settings());
  const auto token = source.auditToken(::getpid());
  ASSERT_TRUE(token);
  EXPECT_EQ(token->pid, ::getpid());
  EXPECT_EQ(source.auditToken(::getpid()), token) << "a token is stable while the program runs";

  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  EXPECT_EQ(source.executablePath(::getpid()), self);
  EXPECT_EQ(source.parentPID(::getpid()), ::getppid());
  EXPECT_EQ(source.userID(::getpid()), ::geteuid());

  const auto identity = source.identityOfProcess(*token);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->path, self);
  EXPECT_EQ(identity->cdhash, sha256Of(self));
  EXPECT_EQ(identity, source.identityOfFile(self));

  for (std::int32_t none : {0, -1}) {
    EXPECT_FALSE(source.auditToken(none));
    EXPECT_FALSE(source.executablePath(none));
    EXPECT_FALSE(source.parentPID(none));
  }
}

TEST_F(ProcCodeIdentitySourceTest, ExecGivesTheProcessANewTokenAndTheOldOneIsRefused) {
  const auto program = files.copyProgram("waiter");
  ProcCodeIdentitySource source(files.settings());
  ChildProcess child(program.string(), {"30"});
  const pid_t pid = child.pid();
  const auto forked = source.auditToken(pid);
  ASSERT_TRUE(forked);
  EXPECT_EQ(source.executablePath(pid), std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(source.parentPID(pid), ::getpid());

  child.release();
  const auto execed = source.auditToken(pid);
  ASSERT_TRUE(execed);
  EXPECT_EQ(execed->pid, forked->pid);
  EXPECT_EQ(execed->startTime, forked->startTime) << "exec keeps the process and its start";
  EXPECT_NE(execed, forked);
  EXPECT_EQ(source.executablePath(pid), program.string());

  EXPECT_FALSE(source.identityOfProcess(*forked)) << "the token of the program it ran before";
  const auto identity = source.identityOfProcess(*execed);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->path, program.string());
  EXPECT_EQ(identity->cdhash, sha256Of(program));

  AuditToken otherStart = *execed;
  otherStart.startTime += 1;
  EXPECT_FALSE(source.identityOfProcess(otherStart)) << "another process at the same pid";

  child.stop();
  EXPECT_FALSE(source.auditToken(pid));
  EXPECT_FALSE(source.identityOfProcess(*execed)) << "the process has ended";
}

TEST_F(ProcCodeIdentitySourceTest, ARunningProgramIsReadFromItsOwnCodeAfterItsFileIsReplaced) {
  const auto program = files.copyProgram("daemon");
  files.writeManifest("admin.json", "[" + manifestEntry(program, "admin.daemon") + "]");
  ProcCodeIdentitySource source(files.settings());
  ChildProcess child(program.string(), {"30"});
  child.release();
  const auto token = source.auditToken(child.pid());
  ASSERT_TRUE(token);
  const std::string original = sha256Of(program);
  EXPECT_EQ(source.identityOfProcess(*token)->signingIdentifier, "admin.daemon");

  // An upgrade renames a new file over the old one; the process still runs the old bytes.
  files.copyProgram("daemon.new", "new");
  std::filesystem::rename(files.bin() / "daemon.new", program);
  const auto running = source.identityOfProcess(*token);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->path, program.string()) << "the path it was started from, without the kernel's mark";
  EXPECT_EQ(running->cdhash, original);
  EXPECT_EQ(running->signingIdentifier, std::nullopt) << "the manifest's path now names another file";

  const auto onDisk = source.identityOfFile(program);
  EXPECT_EQ(onDisk->cdhash, sha256Of(program));
  EXPECT_EQ(onDisk->signingIdentifier, "admin.daemon");
}

TEST_F(ProcCodeIdentitySourceTest, ManyThreadsReadIdentitiesAtOnce) {
  const auto named = files.copyProgram("named");
  const auto packaged = files.copyProgram("packaged", "p");
  const auto plain = files.copyProgram("plain", "q");
  files.writeManifest("m.json", "[" + manifestEntry(named, "admin.named") + "]");
  files.recordPackage("pkg", packaged);
  ProcCodeIdentitySource source(files.settings());
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        if (source.identityOfFile(named)->signingIdentifier != "admin.named") ++wrong;
        if (source.identityOfFile(packaged)->signingIdentifier != "deb.pkg.packaged") ++wrong;
        if (source.identityOfFile(plain)->signingIdentifier) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(source.digestCount(), 3u * 8u) << "threads that miss together may each hash, but only then";
}

}  // namespace
}  // namespace corvane
