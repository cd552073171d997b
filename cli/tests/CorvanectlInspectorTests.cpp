// `corvanectl inspector` against the real filter on its stand-in host, in folders of the test's
// own: every word's output and exit status, the refusals while control from the terminal is off,
// the CA created, exported as PEM for openssl (to a new file only, never through a link, nothing left
// of a failed write) and failing for real, the rules edited, and the
// watch lines of captured exchanges recorded into the filter's session log. Also: the tool and the
// link reach the filter at their first try, under the versioned service name.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "FilterDaemonTestSupport.hpp"
#include "OutputCollector.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/cli/InspectorCommand.hpp"
#include "corvane/cli/Link.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::AppClient;
using testing::eventually;
using testing::FilterDaemon;

const std::string refusal =
    "corvanectl inspector: the filter refused the change. Changing Inspector from corvanectl needs Settings, "
    "Control Inspector from corvanectl, turned on in Corvane.\n";

// What a finished corvanectl left.
struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// corvanectl started with its output into two pipes.
class Corvanectl {
 public:
  // `fileSizeLimit`: when set, the largest file it may write (RLIMIT_FSIZE), so a write fails midway.
  Corvanectl(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    int out[2], err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    std::vector<std::string> words{CORVANECTL_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = environment;
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int quiet = ::open("/dev/null", O_RDONLY);
      ::dup2(quiet, 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      if (fileSizeLimit) {
        // A write past the limit then fails with EFBIG instead of ending the program.
        ::signal(SIGXFSZ, SIG_IGN);
        const struct ::rlimit limit { *fileSizeLimit, *fileSizeLimit };
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = std::make_unique<testing::OutputCollector>(out[0], true);
    err_ = std::make_unique<testing::OutputCollector>(err[0], true);
  }
  ~Corvanectl() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  Finished finish() {
    Finished run;
    int status = 0;
    if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::milliseconds(5))) {
      ADD_FAILURE() << "corvanectl did not end";
      return run;
    }
    pid_ = -1;
    out_->finish();
    err_->finish();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = out_->text();
    run.err = err_->text();
    return run;
  }
  std::string out() const { return out_->text(); }
  std::string err() const { return err_->text(); }

 private:
  pid_t pid_ = -1;
  std::unique_ptr<testing::OutputCollector> out_, err_;
};

InspectorSession exchange(std::uint32_t n) {
  InspectorSession s;
  s.id = Uuid::random();
  s.started = Date::fromUnix(1766016000.0 + 9 * 3600 + 15 * 60 + n);  // 09:15:0n UTC
  s.app.signingIdentifier = "com.example.fetcher";
  s.app.path = "/usr/bin/fetcher";
  s.remote = {"192.0.2.7", 443, "api.example.com"};
  s.serverName = "api.example.com";
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{"GET", "/items/" + std::to_string(n), "HTTP/1.1", {{"Accept", "*/*"}}, {}};
  s.response = HTTPResponseRecord{200, "OK", {{"Content-Type", "text/plain"}}, CapturedBody{2048, "text/plain", {}}};
  s.timing.completed = 0.0125;
  s.bytesSent = 512;
  s.bytesReceived = 2048;
  return s;
}

class CorvanectlInspectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRootOwnedProgram("the filter trusts only a root-owned identity manifest")) {
      GTEST_SKIP() << *why;
    }
    start();
  }

  void start(std::vector<std::string> environment = {}) {
    FilterDaemon::Options options;
    options.environment = std::move(environment);
    daemon = std::make_unique<FilterDaemon>(folder.path() / ("filter" + std::to_string(starts++)), options);
    testing::declareApplication(*daemon);
    std::ofstream(daemon->etc / "identities.d" / "corvanectl.json")
        << R"([{"path": ")" << fs::canonical(CORVANECTL_EXECUTABLE).string()
        << R"(", "signingIdentifier": "corvanectl", "teamIdentifier": "QJ2HV6TW3Z"}])";
    ASSERT_GT(daemon->pid, 0);
    control = daemon->control();
    ASSERT_NE(control, nullptr) << daemon->log();
    app = std::make_unique<AppClient>(daemon->serviceSocket());
  }

  std::vector<std::string> environment() const {
    return {"CORVANE_RUN_DIR=" + daemon->run.string(), "CORVANE_ETC_DIR=" + daemon->etc.string(),
            "CORVANECTL_FILTER_EXECUTABLE=" + fs::canonical(CORVANE_FILTER_EXECUTABLE).string(), "TZ=UTC",
            "PATH=/usr/bin:/bin"};
  }

  Finished corvanectl(const std::vector<std::string>& words, std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    std::vector<std::string> arguments{"inspector"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return Corvanectl(arguments, environment(), fileSizeLimit).finish();
  }

  FilterSettings settings() {
    auto decoded = json::from<FilterSettings>(app->call("fetchSettingsWithReply:"));
    EXPECT_TRUE(decoded.has_value());
    return decoded ? *decoded : FilterSettings{};
  }

  // As the owner does in Corvane's settings.
  void allowControlFromTerminal(bool on) {
    FilterSettings changed = settings();
    changed.inspectorFromCLI = on;
    ASSERT_EQ(app->call("updateSettings:withReply:", json::Value::array({json::to(changed)})), json::Value(true));
  }

  void record(const std::vector<InspectorSession>& sessions) {
    auto reply = control->call("recordInspectorSessions:withReply:",
                               json::Value::array({json::writeRecords(sessions, json::DateForm::referenceSeconds)}));
    ASSERT_TRUE(reply.has_value());
    ASSERT_EQ((*reply)["recorded"], sessions.size()) << reply->dump();
  }

  testing::TempFolder folder;
  int starts = 0;
  std::unique_ptr<FilterDaemon> daemon;
  std::unique_ptr<FilterHostControlClient> control;
  std::unique_ptr<AppClient> app;
};

// The settings block as the filter has it now, then "built: true".
std::string statusBlock(const InspectorSettings& inspector) {
  return "inspector settings: " + json::writePretty(json::to(inspector), true) + "\nbuilt: true\n";
}

TEST_F(CorvanectlInspectorTest, UsageAndTheReadsWorkWhileControlFromTheTerminalIsOff) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, std::vector<std::string>{"help"}, std::vector<std::string>{"--help"}}) {
    const Finished usage = corvanectl(words);
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out, std::string(inspectorUsageText()) + "\n");
    EXPECT_EQ(usage.err, "");
  }
  // A word it does not know is a failure with the usage on standard error.
  const Finished unknown = corvanectl({"stauts"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, std::string(inspectorUsageText()) + "\n");

  const Finished status = corvanectl({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(status.out, statusBlock(settings().inspector) + "ca: missing, -, certificate absent\n");

  const Finished ca = corvanectl({"ca"});
  EXPECT_EQ(ca.status, 0);
  EXPECT_EQ(ca.out, "ca: missing, -, certificate absent\n");
  EXPECT_EQ(corvanectl({"rules"}).out, "no Inspector rules\n");

  // Every change is refused, and changes nothing.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"ca", "create"},
                                                {"ca", "reset"},
                                                {"on", "/usr/bin/curl"},
                                                {"off"},
                                                {"rules", "add", "block", "example.com"}}) {
    SCOPED_TRACE(words[0] + (words.size() > 1 ? " " + words[1] : ""));
    const Finished refused = corvanectl(words);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, refusal);
  }
  EXPECT_FALSE(settings().inspector.enabled);
  EXPECT_TRUE(settings().inspector.rules.empty());

  const Finished watch = corvanectl({"watch"});
  EXPECT_EQ(watch.status, 1);
  EXPECT_EQ(watch.out, "watching Corvane Inspector, ctrl-c to stop\n");
  EXPECT_EQ(watch.err,
            "corvanectl inspector: the filter refused to share captured traffic. Watching Inspector sessions from "
            "corvanectl needs Settings, Control Inspector from corvanectl, turned on in Corvane.\n");
}

TEST_F(CorvanectlInspectorTest, OnAndOffSwitchTheInspectorForTheProgramsNamed) {
  allowControlFromTerminal(true);
  const Finished none = corvanectl({"on"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "corvanectl inspector: name at least one app\n\n" + std::string(inspectorUsageText()) + "\n");

  const Finished on = corvanectl({"on", "/usr/bin/curl", "com.example.app", "--ports", "80,,443,x,70000", "--decrypt"});
  EXPECT_EQ(on.status, 0) << on.err;
  FilterSettings now = settings();
  EXPECT_TRUE(now.inspector.enabled);
  EXPECT_TRUE(now.inspector.decryptTLS);
  EXPECT_EQ(now.inspector.ports, (std::vector<std::uint16_t>{80, 443}));
  EXPECT_EQ(now.inspector.apps, (std::vector<AppMatcher>{AppMatcher{AppMatcher::Path{"/usr/bin/curl"}},
                                                         AppMatcher::signedBy("com.example.app")}));
  EXPECT_EQ(on.out, statusBlock(now.inspector));

  EXPECT_EQ(corvanectl({"off"}).status, 0);
  EXPECT_FALSE(settings().inspector.enabled);
  EXPECT_EQ(settings().inspector.apps.size(), 2u);

  // Again for the programs configured; "--ports" as the last word names a program.
  const Finished again = corvanectl({"on", "--raw-ports", "5432,6379"});
  EXPECT_EQ(again.status, 0) << again.err;
  now = settings();
  EXPECT_TRUE(now.inspector.enabled);
  EXPECT_EQ(now.inspector.apps.size(), 2u);
  EXPECT_EQ(now.inspector.rawPorts, (std::vector<std::uint16_t>{5432, 6379}));
  EXPECT_EQ(corvanectl({"on", "com.example.app", "--ports"}).status, 0);
  EXPECT_EQ(settings().inspector.apps,
            (std::vector<AppMatcher>{AppMatcher::signedBy("com.example.app"), AppMatcher::signedBy("--ports")}));
  EXPECT_EQ(settings().inspector.ports, (std::vector<std::uint16_t>{80, 443}));
}

TEST_F(CorvanectlInspectorTest, TheCAIsCreatedExportedForOpensslAndReset) {
  allowControlFromTerminal(true);
  const Finished noCertificate = corvanectl({"ca", "export", (folder / "none.pem").string()});
  EXPECT_EQ(noCertificate.status, 1);
  EXPECT_EQ(noCertificate.err, "corvanectl inspector: no CA certificate; run `corvanectl inspector ca create` first\n");
  EXPECT_FALSE(fs::exists(folder / "none.pem"));

  const Finished created = corvanectl({"ca", "create"});
  EXPECT_EQ(created.status, 0) << created.err;
  const json::Value status = app->call("inspectorCA:withReply:", json::Value::array({"status"}));
  const std::string commonName = status["commonName"].get<std::string>();
  EXPECT_TRUE(commonName.starts_with("Corvane Inspector CA, ")) << commonName;
  EXPECT_EQ(created.out, "ca: ready, " + commonName + ", certificate present\n");

  const fs::path pem = folder / "ca.pem";
  const Finished exported = corvanectl({"ca", "export", pem.string()});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "wrote " + commonName + " to " + pem.string() + "\n");
  const std::string command = "openssl x509 -noout -in '" + pem.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);

  for (const std::vector<std::string>& words : {std::vector<std::string>{"ca", "export"}, {"ca", "renew"}}) {
    const Finished usage = corvanectl(words);
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.err, "corvanectl inspector: " + std::string(inspectorUsageText()) + "\n");
  }

  const Finished reset = corvanectl({"ca", "reset"});
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(reset.out, "ca: missing, -, certificate absent\n");
}

std::string contentOf(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CorvanectlInspectorTest, TheExportWritesOnlyANewFileAndNeverFollowsALink) {
  allowControlFromTerminal(true);
  ASSERT_EQ(corvanectl({"ca", "create"}).status, 0);
  const fs::path target = folder / "someone-elses.txt";
  const fs::path missing = folder / "not-there-yet.txt";
  const fs::path place = folder / "ca.pem";
  const std::string exists =
      " already exists; corvanectl does not overwrite files, so name a new file for the certificate.\n";
  const std::string link =
      " is a symbolic link; corvanectl does not follow links, so name a new file for the certificate.\n";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string err;
  };
  const Case cases[] = {
      {"an existing file", [&] { std::ofstream(place) << "kept as it was"; }, exists},
      {"an existing empty file", [&] { std::ofstream{place}; }, exists},
      {"a link to a file", [&] { fs::create_symlink(target, place); }, link},
      {"a dangling link", [&] { fs::create_symlink(missing, place); }, link},
      {"a link to a folder", [&] { fs::create_directory_symlink(folder.path(), place); }, link},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(place);
    fs::remove(missing);
    std::ofstream(target) << "the link's target";
    c.plant();
    const fs::file_status before = fs::symlink_status(place);
    const std::string beforeContent = fs::is_regular_file(before) ? contentOf(place) : "";

    const Finished refused = corvanectl({"ca", "export", place.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "corvanectl inspector: " + place.string() + c.err);
    EXPECT_EQ(fs::symlink_status(place).type(), before.type());
    if (fs::is_regular_file(before)) {
      EXPECT_EQ(contentOf(place), beforeContent);
    }
    EXPECT_EQ(contentOf(target), "the link's target");
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing))) << "the dangling link was followed";
  }

  // A new file is written whole and readable by openssl, with the mode a certificate has.
  fs::remove(place);
  const mode_t previous = ::umask(022);
  const Finished exported = corvanectl({"ca", "export", place.string()});
  ::umask(previous);
  EXPECT_EQ(exported.status, 0) << exported.err;
  struct ::stat info {};
  ASSERT_EQ(::lstat(place.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_TRUE(contentOf(place).starts_with("-----BEGIN CERTIFICATE-----\n"));
  EXPECT_EQ(std::system(("openssl x509 -noout -in '" + place.string() + "'").c_str()), 0);
}

TEST_F(CorvanectlInspectorTest, AFailedExportLeavesNoPartOfTheFile) {
  allowControlFromTerminal(true);
  ASSERT_EQ(corvanectl({"ca", "create"}).status, 0);
  const fs::path place = folder / "ca.pem";
  // Room for the first line only.
  const Finished failed = corvanectl({"ca", "export", place.string()}, 40);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "corvanectl inspector: writing " + place.string() + " failed: File too large\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(place)));

  // The same place is free for the next try.
  const Finished again = corvanectl({"ca", "export", place.string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(std::system(("openssl x509 -noout -in '" + place.string() + "'").c_str()), 0);
}

TEST_F(CorvanectlInspectorTest, AFailedCreateOrResetIsAFailureNotTheStatusItLeft) {
  // The keychain folder cannot exist: its parent is a file.
  std::ofstream(folder / "a-file") << "x";
  start({"CORVANE_KEYCHAIN_DIR=" + (folder / "a-file" / "keychain").string()});
  allowControlFromTerminal(true);
  for (const char* action : {"create", "reset"}) {
    SCOPED_TRACE(action);
    const Finished failed = corvanectl({"ca", action});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(failed.err.starts_with("corvanectl inspector: ca " + std::string(action) + " failed: ")) << failed.err;
    EXPECT_NE(daemon->log().find("inspector CA " + std::string(action) + " failed: "), std::string::npos);
  }
  EXPECT_EQ(corvanectl({"ca", "status"}).status, 0);
}

TEST_F(CorvanectlInspectorTest, RulesAreAddedSwitchedAndRemovedByTheirNumbers) {
  allowControlFromTerminal(true);
  const Finished added = corvanectl({"rules", "add", "block", "example.com"});
  EXPECT_EQ(added.status, 0) << added.err;
  FilterSettings now = settings();
  ASSERT_EQ(now.inspector.rules.size(), 1u);
  EXPECT_EQ(now.inspector.rules[0].action, InspectorRuleAction::block(403));
  const std::string blockLine = "1. [on ] Block: example.com  \"Block example.com\"\n";
  EXPECT_EQ(added.out, statusBlock(now.inspector) + blockLine);

  const Finished mapped = corvanectl({"rules", "add", "map-local", "api.test", "/v1", "--header", " X-Mode :  test:1 ",
                                      "--body", "{}", "--method", "post"});
  EXPECT_EQ(mapped.status, 0) << mapped.err;
  now = settings();
  ASSERT_EQ(now.inspector.rules.size(), 2u);
  const LocalAnswer* answer = now.inspector.rules[1].action.as<LocalAnswer>();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->headers, (std::vector<RuleHeaderField>{{"X-Mode", "test:1"}}));
  EXPECT_EQ(answer->body, (std::vector<std::uint8_t>{'{', '}'}));
  EXPECT_TRUE(mapped.out.ends_with(blockLine + "2. [on ] Map local: POST api.test/v1  \"Map local api.test/v1\"\n"))
      << mapped.out;

  // Refused before anything reaches the filter: a header that would split the answer, a body file
  // over the limit, a number that names no rule.
  const fs::path big = folder / "big.bin";
  { std::ofstream(big) << ""; }
  fs::resize_file(big, 2097153);
  struct Refusal {
    std::vector<std::string> words;
    std::string message;
  };
  const std::vector<Refusal> refusals{
      {{"rules", "add", "map-local", "a.test", "--header", "X-A: b\r\nSet-Cookie: c=d"},
       "--header takes no line breaks"},
      {{"rules", "add", "map-local", "a.test", "--body-file", big.string()}, "the body is over 2 MB"},
      {{"rules", "add", "slow", "a.test", "--kbps", "0", "--latency", "0"}, "slow needs --kbps or --latency"},
      {{"rules", "add", "teleport", "a.test"}, "unknown kind teleport; use map-local, block, breakpoint or slow"},
      {{"rules", "on", "0"}, "name a rule by its number from `corvanectl inspector rules list`"},
      {{"rules", "off", "3"}, "name a rule by its number from `corvanectl inspector rules list`"},
      {{"rules", "rename"}, "unknown rules command rename"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    const Finished refused = corvanectl(r.words);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "corvanectl inspector: " + r.message + "\n");
  }
  EXPECT_EQ(settings().inspector.rules.size(), 2u);

  const Finished off = corvanectl({"rules", "off", "1"});
  EXPECT_EQ(off.status, 0) << off.err;
  EXPECT_NE(off.out.find("1. [off] Block: example.com"), std::string::npos) << off.out;
  EXPECT_FALSE(settings().inspector.rules[0].enabled);
  EXPECT_EQ(corvanectl({"rules", "remove", "1"}).status, 0);
  EXPECT_EQ(corvanectl({"rules", "list"}).out, "1. [on ] Map local: POST api.test/v1  \"Map local api.test/v1\"\n");
  EXPECT_EQ(corvanectl({"rules", "clear"}).status, 0);
  EXPECT_EQ(corvanectl({"rules"}).out, "no Inspector rules\n");
}

TEST_F(CorvanectlInspectorTest, WatchPrintsOneExactLinePerFinishedExchangeWithItsHeadersEscaped) {
  allowControlFromTerminal(true);
  InspectorSession first = exchange(1);
  InspectorSession open = exchange(2);
  open.phase = SessionPhase::open;
  open.response.reset();
  open.timing.completed.reset();
  // Bytes of another program that would move the cursor or clear the screen.
  open.request->headers.push_back({"X-Trick", "a\x1b[2Jb"});
  InspectorSession sealed = exchange(3);
  sealed.disposition = SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::banking));
  sealed.serverName = "bank.example";
  sealed.request.reset();
  sealed.response.reset();
  sealed.timing.completed.reset();
  record({first, open, sealed});

  Corvanectl watch({"inspector", "watch", "--headers"}, environment());
  const std::string expected =
      "watching Corvane Inspector, ctrl-c to stop\n"
      "#1  09:15:01  com.example.fetcher  GET  https://api.example.com/items/1  200  up 512 B down 2.0 KB  13 ms\n"
      "    > GET /items/1 HTTP/1.1\n"
      "    > Accept: */*\n"
      "    < 200 OK\n"
      "    < Content-Type: text/plain\n"
      "    < body 2.0 KB\n"
      "#3  09:15:03  com.example.fetcher  TLS  bank.example:443  sealed (excluded: Banks and payments)  up 512 B "
      "down 2.0 KB\n";
  ASSERT_TRUE(eventually([&] { return watch.out().size() >= expected.size(); })) << watch.out() << watch.err();

  // The open exchange finishes: it is printed once, its header escaped.
  open.phase = SessionPhase::complete;
  open.response = HTTPResponseRecord{204, "No Content", {}, {}};
  record({open});
  const std::string finished =
      "#2  09:15:02  com.example.fetcher  GET  https://api.example.com/items/2  204  up 512 B down 2.0 KB\n"
      "    > GET /items/2 HTTP/1.1\n"
      "    > Accept: */*\n"
      "    > X-Trick: a\\x1b[2Jb\n"
      "    < 204 No Content\n";
  ASSERT_TRUE(eventually([&] { return watch.out().size() >= expected.size() + finished.size(); })) << watch.out();
  // Recorded again after it was printed finished: not printed again.
  record({open});
  record({exchange(4)});
  ASSERT_TRUE(eventually([&] { return watch.out().find("#4  ") != std::string::npos; })) << watch.out();
  const std::string all = watch.out();
  EXPECT_EQ(all.substr(0, expected.size() + finished.size()), expected + finished);
  EXPECT_EQ(all.find("#2  ", expected.size() + finished.size()), std::string::npos) << all;
  EXPECT_EQ(watch.err(), "");
}

TEST_F(CorvanectlInspectorTest, WatchWithAllPrintsAnOpenExchangeAtEachUpdate) {
  allowControlFromTerminal(true);
  InspectorSession open = exchange(1);
  open.phase = SessionPhase::open;
  open.response.reset();
  open.timing.completed.reset();
  record({open});
  Corvanectl watch({"inspector", "watch", "--all"}, environment());
  const std::string line =
      "#1  09:15:01  com.example.fetcher  GET  https://api.example.com/items/1  -  up 512 B down 2.0 KB\n";
  ASSERT_TRUE(eventually([&] { return watch.out().find(line) != std::string::npos; })) << watch.out();
  open.bytesReceived = 4096;
  record({open});
  ASSERT_TRUE(eventually([&] { return watch.out().find("down 4.0 KB") != std::string::npos; })) << watch.out();
}

TEST_F(CorvanectlInspectorTest, AFilterThatIsGoneIsUnreachable) {
  daemon->kill();
  const Finished gone = corvanectl({"status"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.out, "");
  EXPECT_TRUE(gone.err.starts_with("corvanectl inspector: filter unreachable: ")) << gone.err;
  EXPECT_EQ(std::count(gone.err.begin(), gone.err.end(), '\n'), 1) << gone.err;
}

// Each run of corvanectl inspector is one connection that asks and goes: the filter never counts
// it among the monitors it sends events to.
TEST_F(CorvanectlInspectorTest, ARunNeverRegistersWithTheFilter) {
  auto registrations = [&] {
    const std::string log = daemon->log();
    std::size_t n = 0;
    for (std::size_t at = log.find("client registered"); at != std::string::npos;
         at = log.find("client registered", at + 1))
      ++n;
    return n;
  };
  const std::size_t before = registrations();
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"status"}, {"ca", "status"}, {"rules", "list"}}) {
    const Finished run = corvanectl(words);
    EXPECT_EQ(run.status, 0) << words[0] << ": " << run.err;
  }
  EXPECT_EQ(registrations(), before) << daemon->log();
}

// corvanectl tries the name with its build number first; the filter answers there, so the first
// try of the tool and of its link reaches it, with no wait for the next name or the retry.
TEST_F(CorvanectlInspectorTest, TheFirstTryReachesTheFilterUnderItsVersionedName) {
  const std::string versioned = std::string(filterServiceName) + "." + std::string(corvanectlBuildVersion);
  std::vector<std::string> env = environment();
  env.push_back("CORVANECTL_DEBUG=1");
  const Finished status = Corvanectl({"inspector", "ca", "status"}, env).finish();
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.err, "[corvanectl] connected to " + versioned + "\n");

  // The link finds the sockets in this run folder for as long as the test lasts.
  struct RunFolder {
    explicit RunFolder(const fs::path& run) { ::setenv("CORVANE_RUN_DIR", run.c_str(), 1); }
    ~RunFolder() { ::unsetenv("CORVANE_RUN_DIR"); }
  } runFolder(daemon->run);
  LinkSettings settings = LinkSettings::fromEnvironment();
  settings.serverPolicy = IpcPeerPolicy::rootServer(fs::canonical(CORVANE_FILTER_EXECUTABLE));
  settings.scheduler = std::make_shared<ThreadScheduler>("corvanectl.link");
  MonitorStore store(Date{900});
  Link link(store, settings);
  std::atomic<bool> up{false};
  link.setOnState([&](FilterLinkState state) { up = up || state == FilterLinkState::up; });
  link.start();
  ASSERT_TRUE(eventually([&] { return up.load(); }));
  EXPECT_EQ(link.generation(), 1u);
  EXPECT_EQ(link.sockets().front(), daemon->run / (versioned + ".sock"));
}

}  // namespace
}  // namespace corvane
