// Real conversations through the filter's Inspector: Debian's servers in the server namespace,
// their real clients (watched copies) in the client namespace. Each raw session read back over
// the filter's service decodes into the conversation's rows, in order, with the password the test
// gave the client nowhere in them. Root only; a test skips without its server's packages.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "InspectorDaemonTestSupport.hpp"
#include "corvane/shared/inspector/RawCapture.hpp"
#include "corvane/shared/inspector/RawMessageRow.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace testing::inspectornet;
using namespace std::chrono_literals;

const std::string password = "pw-" + std::to_string(::getpid()) + "-never-shown";

std::string listed(const std::vector<std::string>& texts) { return ::testing::PrintToString(texts); }

class ServerCaptureTest : public testing::InspectorDaemonTest {
 protected:
  // Skips unless every one of `programs` is installed (`packages` names what installs them).
  bool need(const std::vector<fs::path>& programs, const std::string& packages) {
    for (const fs::path& program : programs) {
      if (!fs::exists(program)) {
        skipped_ = packages + " are not installed (scripts/bootstrap installs them)";
        return false;
      }
    }
    return true;
  }

  // A watched copy of the client `program`, the only program the filter's rules know.
  void watchClient(const fs::path& program) {
    client_ = folder_ / "bin" / (program.filename().string() + "-watched");
    testing::writeBytes(client_, testing::readBytes(program));
    ::chmod(client_.c_str(), 0755);
    std::ofstream(folder_ / "filter" / "group" / "rules.json")
        << RuleStore::encodeFile({testing::rule(AppMatcher::path(client_.string()), std::nullopt, Verdict::allow)})
               .value();
  }

  // `program` with `arguments` in the foreground in the server namespace, until the test ends.
  void startServer(const fs::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{"netns", "exec", namespaces_->server.name(), program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    server_.emplace("/usr/sbin/ip", words);
    server_->release();
  }

  void stopServers() override { server_.reset(); }

  // What `program` printed for `arguments` inside `ns`, or its complaint.
  // `input`, when given, is the program's standard input.
  static std::string run(const std::string& ns, const fs::path& program, const std::vector<std::string>& arguments,
                         std::optional<std::string> input = {}) {
    std::vector<std::string> words{"netns", "exec", ns, program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    SubprocessOptions limits;
    limits.timeLimit = 20s;
    limits.input = std::move(input);
    const auto result = Subprocess::run("/usr/sbin/ip", words, limits);
    if (!result) return program.filename().string() + " did not run: " + result.error().message;
    if (!result->succeeded()) return program.filename().string() + " failed: " + result->errorOutput + result->output;
    return result->output;
  }
  std::string runClient(const std::vector<std::string>& arguments) {
    return run(namespaces_->client.name(), client_, arguments);
  }

  // The rows of each complete raw session of the watched client, in the order they were made,
  // once there are `count`; each decoded as `expected`.
  std::vector<std::vector<RawMessageRow>> conversations(std::size_t count, RawProtocol expected) {
    std::vector<std::vector<RawMessageRow>> found;
    for (int attempt = 0; attempt < 500 && found.size() < count; ++attempt) {
      found.clear();
      dispositions_.clear();
      raws_.clear();
      for (const InspectorSession& s : sessions()) {
        if (s.app.path != client_.string() || s.phase != SessionPhase::complete || !s.raw) continue;
        const RawProtocol protocol = rawMessageProtocol(s.raw->detected, s.remote.port);
        EXPECT_EQ(protocol, expected);
        found.push_back(RawMessageRow::rows(*s.raw, protocol).value_or(std::vector<RawMessageRow>{}));
        dispositions_.push_back(s.disposition);
        raws_.push_back(*s.raw);
      }
      if (found.size() < count) std::this_thread::sleep_for(10ms);
    }
    record();
    for (const auto& rows : found) {
      for (const RawMessageRow& row : rows) EXPECT_EQ(row.text.find(password), std::string::npos) << row.text;
      for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_LE(rows[i - 1].offset, rows[i].offset) << "rows out of conversation order";
      }
    }
    return found;
  }

  static std::vector<std::string> texts(const std::vector<RawMessageRow>& rows) {
    std::vector<std::string> out;
    for (const RawMessageRow& row : rows) out.push_back(row.text);
    return out;
  }

  // With CORVANE_RECORD_RAW_CAPTURES set to a folder, each session's capture is written there as
  // the session log carries it (<test>-<n>.json), to become a fixture of the decoders' tables and
  // seeds of their fuzz corpora.
  void record() const {
    const char* folder = std::getenv("CORVANE_RECORD_RAW_CAPTURES");
    if (folder == nullptr || *folder == '\0') return;
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder);
    for (std::size_t i = 0; i < raws_.size(); ++i) {
      std::ofstream(fs::path(folder) / (test + "-" + std::to_string(i) + ".json")) << json::toText(raws_[i]).value();
    }
  }

  fs::path client_;
  std::optional<testing::ChildProcess> server_;
  std::string skipped_;
  // Of the sessions conversations() found, in its order.
  std::vector<SessionDisposition> dispositions_;
  std::vector<RawCapture> raws_;
};

// --- Redis

const fs::path redisServer = "/usr/bin/redis-server";
const fs::path redisClient = "/usr/bin/redis-cli";

class RedisCaptureTest : public ServerCaptureTest {
 protected:
  void SetUp() override {
    InspectorDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!need({redisServer, redisClient}, "redis-server and redis-tools")) GTEST_SKIP() << skipped_;
    watchClient(redisClient);
    // No file of its own anywhere but the test's folder.
    fs::create_directories(folder_ / "redis");
    startServer(redisServer, {"--bind", serverAddress, "--port", std::to_string(rawPort), "--requirepass", password,
                              "--save", "", "--appendonly", "no", "--dir", (folder_ / "redis").string(), "--daemonize",
                              "no", "--logfile", (folder_ / "redis" / "log").string(),
                              // DEBUG PROTOCOL answers with each RESP 3 type on request.
                              "--enable-debug-command", "yes",
                              // redis-cli reading commands from its input first fetches the documentation
                              // of every command (some 200 KB) for its hints; without COMMAND it goes on
                              // without them and the capture stays small.
                              "--rename-command", "COMMAND", ""});
    ASSERT_TRUE(
        testing::eventually([&] { return cli(namespaces_->server.name(), redisClient, {"PING"}) == "PONG\n"; }, 10ms))
        << "redis-server did not answer";
  }

  static std::string cli(const std::string& ns, const fs::path& program, const std::vector<std::string>& command,
                         const std::vector<std::string>& options = {}, std::optional<std::string> input = {}) {
    std::vector<std::string> words{"-h",     serverAddress,      "-p", std::to_string(rawPort), "-a",
                                   password, "--no-auth-warning"};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), command.begin(), command.end());
    return run(ns, program, words, std::move(input));
  }
};

TEST_F(RedisCaptureTest, ARealConversationDecodesInOrderWithThePasswordHidden) {
  startDaemon();
  inspectWatchedProgram({client_});
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();

  ASSERT_EQ(cli(namespaces_->client.name(), client_, {"SET", "greeting", "hello world"}), "OK\n") << daemon_->log();
  ASSERT_EQ(cli(namespaces_->client.name(), client_, {"GET", "greeting"}, {"-3"}), "hello world\n") << daemon_->log();
  const auto found = conversations(2, RawProtocol::redis);
  ASSERT_EQ(found.size(), 2u) << daemon_->log();

  // RESP 2: the login and the command, each followed by its answer.
  EXPECT_EQ(texts(found[0]), (std::vector<std::string>{"AUTH (hidden)", "+OK", "SET greeting hello world", "+OK"}));
  for (std::size_t i = 0; i < found[0].size(); ++i) {
    EXPECT_EQ(found[0][i].direction, i % 2 == 0 ? FrameDirection::sent : FrameDirection::received) << i;
  }
  // RESP 3: the client's HELLO after its login, answered with a map; the reply as a blob string.
  const std::vector<std::string> second = texts(found[1]);
  ASSERT_EQ(second.size(), 6u) << listed(second);
  EXPECT_EQ(second[0], "AUTH (hidden)");
  EXPECT_EQ(second[2], "HELLO 3");
  EXPECT_TRUE(second[3].starts_with("%7 {server: redis, version: ")) << second[3];
  EXPECT_NE(second[3].find("proto: 3"), std::string::npos) << second[3];
  EXPECT_EQ(second[4], "GET greeting");
  EXPECT_EQ(second[5], "$11 hello world");
}

TEST_F(RedisCaptureTest, Resp3RepliesOfEveryTypeDecode) {
  startDaemon();
  inspectWatchedProgram({client_});
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();

  // Commands on standard input go over one connection. redis-cli gives up at a reply type it
  // cannot print (a big number, an attribute), so each of those ends a connection of its own.
  const std::string types =
      "HSET h field value\nHGETALL h\nSADD s a\nSMEMBERS s\nZADD z 1.5 m\nZSCORE z m\n"
      "EVAL \"redis.setresp(3); return true\" 0\nDEBUG PROTOCOL verbatim\nDEBUG PROTOCOL push\n"
      "DEBUG PROTOCOL false\nCLIENT TRACKING ON\nGET k\nSET k 2\nPING\nDEBUG PROTOCOL bignum\n";
  const std::string printed = cli(namespaces_->client.name(), client_, {}, {"-3"}, types);
  EXPECT_NE(printed.find("PONG"), std::string::npos) << printed;
  cli(namespaces_->client.name(), client_, {}, {"-3"}, "PING\nDEBUG PROTOCOL attrib\n");
  const auto found = conversations(2, RawProtocol::redis);
  ASSERT_EQ(found.size(), 2u) << daemon_->log();

  struct Row {
    FrameDirection direction;
    std::string text;
  };
  const auto inOrder = [](const std::vector<RawMessageRow>& rows, const std::vector<Row>& expected) {
    auto at = rows.begin();
    for (const Row& e : expected) {
      at = std::find_if(at, rows.end(), [&](const RawMessageRow& r) {
        return r.direction == e.direction && r.text.starts_with(e.text);
      });
      if (at == rows.end()) return "no row \"" + e.text + "\" in order in " + listed(texts(rows));
      ++at;
    }
    return std::string();
  };
  using enum FrameDirection;
  EXPECT_EQ(inOrder(found[0], {{sent, "AUTH (hidden)"},
                               {sent, "HELLO 3"},
                               {received, "%7 {server: redis, version: "},
                               {sent, "HGETALL h"},
                               {received, "%1 {field: value}"},
                               {sent, "SMEMBERS s"},
                               {received, "~1 [a]"},
                               {sent, "ZSCORE z m"},
                               {received, ",1.5"},
                               {sent, "EVAL redis.setresp(3); return true 0"},
                               {received, "#t"},
                               {sent, "DEBUG PROTOCOL verbatim"},
                               {received, "=29 This is a verbatim\\nstring"},
                               {sent, "DEBUG PROTOCOL push"},
                               {received, ">"},
                               {received, "$"},
                               {sent, "DEBUG PROTOCOL false"},
                               {received, "#f"},
                               {sent, "GET k"},
                               {received, "_ (null)"},
                               {sent, "SET k 2"},
                               {received, ">2 [invalidate, [k]]"},
                               {sent, "PING"},
                               {received, "+PONG"},
                               {sent, "DEBUG PROTOCOL bignum"},
                               {received, "(1234567999999999999999999999999999999"}}),
            "");
  // The attribute and the reply it comes with read as the reply alone.
  EXPECT_EQ(
      inOrder(found[1], {{sent, "DEBUG PROTOCOL attrib"}, {received, "$39 Some real reply following the attribute"}}),
      "");
  EXPECT_EQ(found[1].back().text, "$39 Some real reply following the attribute") << listed(texts(found[1]));
  for (const auto& rows : found) {
    for (const RawMessageRow& row : rows) EXPECT_NE(row.tone, WireMessage::Tone::info) << row.text;
  }
}

TEST_F(RedisCaptureTest, AValuePastTheCaptureBudgetEndsInANoteWhileTheWholeValueGoesThrough) {
  startDaemon();
  inspectWatchedProgram({client_});
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();

  // Half as much again as a direction keeps, sent (SET from standard input) and then received.
  constexpr std::size_t valueBytes = RawCapture::directionLimit * 3 / 2;
  const std::string value(valueBytes, 'v');
  ASSERT_EQ(cli(namespaces_->client.name(), client_, {"SET", "big"}, {"-x"}, value), "OK\n") << daemon_->log();
  EXPECT_EQ(cli(namespaces_->server.name(), redisClient, {"STRLEN", "big"}), std::to_string(valueBytes) + "\n")
      << "the relay forwards what it no longer keeps";
  const std::string got = cli(namespaces_->client.name(), client_, {"GET", "big"});
  EXPECT_TRUE(got.starts_with(std::string(4096, 'v'))) << got.substr(0, 200);
  const auto found = conversations(2, RawProtocol::redis);
  ASSERT_EQ(found.size(), 2u) << daemon_->log();

  const std::string stoppedInside = "Capture stopped inside a message, ";
  const std::vector<std::string> sent = texts(found[0]);
  ASSERT_EQ(sent.size(), 4u) << listed(sent);
  EXPECT_EQ(sent[0], "AUTH (hidden)");
  EXPECT_TRUE(sent[2].starts_with(stoppedInside) && sent[2].ends_with(" bytes kept")) << sent[2];
  EXPECT_EQ(found[0][2].direction, FrameDirection::sent);
  EXPECT_EQ(sent[3], "+OK") << "the answer after the cut is still kept";
  const std::vector<std::string> received = texts(found[1]);
  ASSERT_EQ(received.size(), 4u) << listed(received);
  EXPECT_EQ(received[2], "GET big");
  EXPECT_TRUE(received.back().starts_with(stoppedInside)) << received.back();
  EXPECT_EQ(found[1].back().direction, FrameDirection::received);

  // What each session kept: at most a direction's budget, the cut direction marked.
  const std::vector<RawCapture>& raws = raws_;
  ASSERT_EQ(raws.size(), 2u);
  EXPECT_TRUE(raws[0].truncatedSent);
  EXPECT_FALSE(raws[0].truncatedReceived);
  EXPECT_FALSE(raws[1].truncatedSent);
  EXPECT_TRUE(raws[1].truncatedReceived);
  for (const RawCapture& raw : raws) {
    EXPECT_LE(raw.capturedSent, RawCapture::directionLimit);
    EXPECT_LE(raw.capturedReceived, RawCapture::directionLimit);
    EXPECT_GT(std::max(raw.capturedSent, raw.capturedReceived), RawCapture::directionLimit / 2);
  }
}

// --- MQTT

const fs::path mosquitto = "/usr/sbin/mosquitto";
const fs::path mosquittoPub = "/usr/bin/mosquitto_pub";
const fs::path mosquittoPasswd = "/usr/bin/mosquitto_passwd";
constexpr std::uint16_t mqttPort = 1883;

class MQTTCaptureTest : public ServerCaptureTest {
 protected:
  void SetUp() override {
    InspectorDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!need({mosquitto, mosquittoPub, mosquittoPasswd}, "mosquitto and mosquitto-clients")) GTEST_SKIP() << skipped_;
    watchClient(mosquittoPub);
    const fs::path broker = folder_ / "mosquitto";
    fs::create_directories(broker);
    const auto made =
        Subprocess::run(mosquittoPasswd, {"-b", "-c", (broker / "passwords").string(), "sensor", password});
    ASSERT_TRUE(made && made->succeeded()) << (made ? made->errorOutput : made.error().message);
    ::chmod((broker / "passwords").c_str(), 0644);
    std::ofstream(broker / "mosquitto.conf")
        << "listener " << mqttPort << " " << serverAddress << "\nallow_anonymous false\npassword_file "
        << (broker / "passwords").string() << "\npersistence false\nlog_dest stderr\n";
    startServer(mosquitto, {"-c", (broker / "mosquitto.conf").string()});
    ASSERT_TRUE(testing::eventually(
        [&] { return publish(namespaces_->server.name(), mosquittoPub, "mqttv311").empty(); }, 20ms))
        << "mosquitto did not answer";
  }

  static std::string publish(const std::string& ns, const fs::path& program, const std::string& version) {
    return run(ns, program,
               {"-h", serverAddress, "-p", std::to_string(mqttPort), "-V", version, "-i", "sensor-" + version, "-u",
                "sensor", "-P", password, "-q", "1", "-t", "home/temperature", "-m", "21.5"});
  }
};

TEST_F(MQTTCaptureTest, EachProtocolVersionDecodesWithThePasswordHidden) {
  startDaemon();
  inspectWatchedProgram({client_}, false, {}, {mqttPort});
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();
  struct Version {
    const char* option;
    const char* connect;
  };
  const std::vector<Version> versions{
      {"mqttv31", "CONNECT MQIsdp v3.1 client=sensor-mqttv31"},
      {"mqttv311", "CONNECT MQTT v3.1.1 client=sensor-mqttv311"},
      {"mqttv5", "CONNECT MQTT v5 client=sensor-mqttv5"},
  };
  for (const Version& version : versions) {
    ASSERT_EQ(publish(namespaces_->client.name(), client_, version.option), "") << daemon_->log();
  }
  const auto found = conversations(versions.size(), RawProtocol::mqtt);
  ASSERT_EQ(found.size(), versions.size()) << daemon_->log();
  for (std::size_t i = 0; i < versions.size(); ++i) {
    SCOPED_TRACE(versions[i].option);
    const std::vector<std::string> rows = texts(found[i]);
    ASSERT_GE(rows.size(), 4u) << listed(rows);
    EXPECT_TRUE(rows[0].starts_with(versions[i].connect)) << rows[0];
    EXPECT_NE(rows[0].find("user=sensor password=(hidden)"), std::string::npos) << rows[0];
    EXPECT_TRUE(rows[1].starts_with("CONNACK")) << rows[1];
    EXPECT_EQ(found[i][1].direction, FrameDirection::received);
    EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                           [](const std::string& row) {
                             return row.starts_with("PUBLISH home/temperature qos 1 id ") && row.ends_with(": 21.5");
                           }),
              rows.end())
        << listed(rows);
    EXPECT_NE(std::find_if(rows.begin(), rows.end(), [](const std::string& row) { return row.starts_with("PUBACK"); }),
              rows.end())
        << listed(rows);
  }
}

// --- PostgreSQL

const fs::path postgresBin = "/usr/lib/postgresql/15/bin";
constexpr std::uint16_t postgresPort = 5432;

// PostgreSQL refuses to run as root: the server and its folder are the package's postgres user's.
class PostgresCaptureTest : public ServerCaptureTest {
 protected:
  void SetUp() override {
    InspectorDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!need({postgresBin / "postgres", postgresBin / "initdb", postgresBin / "psql"}, "postgresql-15") ||
        ::getpwnam("postgres") == nullptr) {
      GTEST_SKIP() << (skipped_.empty() ? "the postgres user is missing" : skipped_);
    }
    watchClient(postgresBin / "psql");
    const struct ::passwd* user = ::getpwnam("postgres");
    data_ = folder_ / "postgres";
    fs::create_directories(data_);
    std::ofstream(data_ / "password") << password << "\n";
    for (const fs::path& path : {data_, data_ / "password"})
      ASSERT_EQ(::chown(path.c_str(), user->pw_uid, user->pw_gid), 0);
    const auto made = Subprocess::run(
        "/usr/bin/setpriv",
        {"--reuid=postgres", "--regid=postgres", "--init-groups", (postgresBin / "initdb").string(), "-D",
         (data_ / "db").string(), "-U", "tester", "--auth=scram-sha-256", "--pwfile=" + (data_ / "password").string()});
    ASSERT_TRUE(made && made->succeeded()) << (made ? made->errorOutput : made.error().message);
    // One database user logs in with MD5 as well.
    std::ofstream(data_ / "db" / "pg_hba.conf")
        << "host all legacy 0.0.0.0/0 md5\nhost all all 0.0.0.0/0 scram-sha-256\n";
    // A certificate of its own for the TLS run.
    const auto certificate = Subprocess::run(
        "/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                             "-subj", "/CN=" + std::string(serverAddress), "-days", "1", "-keyout",
                             (data_ / "db" / "server.key").string(), "-out", (data_ / "db" / "server.crt").string()});
    ASSERT_TRUE(certificate && certificate->succeeded());
    for (const char* name : {"server.key", "server.crt", "pg_hba.conf"}) {
      const fs::path path = data_ / "db" / name;
      ASSERT_EQ(::chown(path.c_str(), user->pw_uid, user->pw_gid), 0);
      ::chmod(path.c_str(), 0600);
    }
    startServer("/usr/bin/setpriv",
                {"--reuid=postgres", "--regid=postgres", "--init-groups", (postgresBin / "postgres").string(), "-D",
                 (data_ / "db").string(), "-h", serverAddress, "-p", std::to_string(postgresPort), "-k", data_.string(),
                 "-c", "ssl=on", "-c", "password_encryption=md5"});
    ASSERT_TRUE(testing::eventually(
        [&] {
          return psql(namespaces_->server.name(), postgresBin / "psql", "tester", "disable", "select 1") == "1\n";
        },
        20ms))
        << "postgres did not answer";
    // The MD5 user, its password stored as MD5 (password_encryption above).
    ASSERT_EQ(psql(namespaces_->server.name(), postgresBin / "psql", "tester", "disable",
                   "create user legacy password '" + password + "'"),
              "CREATE ROLE\n");
  }

  static std::string psql(const std::string& ns, const fs::path& program, const std::string& user,
                          const std::string& sslMode, const std::string& query) {
    return run(ns, "/usr/bin/env",
               {"PGPASSWORD=" + password, "PGSSLMODE=" + sslMode, "PGCONNECT_TIMEOUT=10", program.string(), "-h",
                serverAddress, "-p", std::to_string(postgresPort), "-U", user, "-d", "postgres", "-X", "-A", "-t", "-c",
                query});
  }
  // A fast shutdown, so the server ends its own backends before the namespaces go.
  void stopServers() override {
    if (server_) server_->terminate(SIGINT, 10s);
    server_.reset();
  }

  std::string clientQuery(const std::string& user, const std::string& sslMode, const std::string& query) {
    return psql(namespaces_->client.name(), client_, user, sslMode, query);
  }

  fs::path data_;
};

TEST_F(PostgresCaptureTest, LoginsQueriesResultsAndErrorsDecodeAndTLSEndsTheDecoding) {
  startDaemon();
  inspectWatchedProgram({client_}, false, {}, {postgresPort});
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();

  ASSERT_EQ(clientQuery("tester", "disable", "select id, name from (values (1, 'alice'), (2, 'bob')) as t(id, name)"),
            "1|alice\n2|bob\n")
      << daemon_->log();
  ASSERT_EQ(clientQuery("legacy", "disable", "select 42"), "42\n") << daemon_->log();
  EXPECT_TRUE(clientQuery("tester", "disable", "select * from missing_table").find("failed") != std::string::npos);
  ASSERT_EQ(clientQuery("tester", "require", "select 7"), "7\n") << daemon_->log();
  const auto found = conversations(4, RawProtocol::postgres);
  ASSERT_EQ(found.size(), 4u) << daemon_->log();

  // SCRAM: the startup, the exchange hidden, the query collapsed, the result summarised.
  const std::vector<std::string> scram = texts(found[0]);
  EXPECT_TRUE(scram[0].starts_with("Startup v3.0 user=tester database=postgres")) << listed(scram);
  const auto has = [](const std::vector<std::string>& rows, std::string_view start) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.starts_with(start); });
  };
  EXPECT_TRUE(has(scram, "Password or SASL response (hidden)")) << listed(scram);
  EXPECT_TRUE(has(scram, "Authentication OK")) << listed(scram);
  EXPECT_TRUE(has(scram, "Query: select id, name from (values (1, 'alice'), (2, 'bob')) as t(id, name)"))
      << listed(scram);
  EXPECT_TRUE(has(scram, "RowDescription: id, name")) << listed(scram);
  EXPECT_TRUE(has(scram, "DataRow x 2, first: 1 | alice")) << listed(scram);
  EXPECT_TRUE(has(scram, "CommandComplete SELECT 2")) << listed(scram);
  // MD5: the same hidden response, a different request.
  const std::vector<std::string> md5 = texts(found[1]);
  EXPECT_TRUE(md5[0].starts_with("Startup v3.0 user=legacy")) << listed(md5);
  EXPECT_TRUE(has(md5, "Password or SASL response (hidden)")) << listed(md5);
  EXPECT_TRUE(has(md5, "DataRow: 42")) << listed(md5);
  // An error in its tone.
  const bool errorShown = std::any_of(found[2].begin(), found[2].end(), [](const RawMessageRow& row) {
    return row.tone == WireMessage::Tone::error && row.text.find("missing_table") != std::string::npos;
  });
  EXPECT_TRUE(errorShown) << listed(texts(found[2]));
  // TLS: asked for and accepted; the handshake seals the session, whose ciphertext is not kept.
  EXPECT_EQ(texts(found[3]), (std::vector<std::string>{"SSLRequest", "SSL accepted, TLS follows"}));
  EXPECT_EQ(dispositions_[3], SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS)));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(dispositions_[i], SessionDisposition::inspected()) << i;
}

TEST_F(PostgresCaptureTest, PgbenchExtendedAndPreparedQueriesDecode) {
  const fs::path pgbench = postgresBin / "pgbench";
  if (!fs::exists(pgbench)) GTEST_SKIP() << "pgbench is not installed (postgresql-15 installs it)";
  const auto bench = [&](const std::string& ns, const fs::path& program, std::vector<std::string> arguments) {
    std::vector<std::string> words{"PGPASSWORD=" + password,
                                   "PGSSLMODE=disable",
                                   "PGCONNECT_TIMEOUT=10",
                                   program.string(),
                                   "-h",
                                   serverAddress,
                                   "-p",
                                   std::to_string(postgresPort),
                                   "-U",
                                   "tester"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back("postgres");
    return run(ns, "/usr/bin/env", words);
  };
  // Its tables, made by the unwatched program in the server's namespace.
  const std::string made = bench(namespaces_->server.name(), pgbench, {"-i", "-s", "1", "-q"});
  ASSERT_EQ(made.find("failed"), std::string::npos) << made;
  watchClient(pgbench);
  startDaemon();
  inspectWatchedProgram({client_}, false, {}, {postgresPort});
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();
  for (const char* mode : {"extended", "prepared"}) {
    const std::string ran = bench(namespaces_->client.name(), client_, {"-n", "-M", mode, "-c", "1", "-t", "1"});
    ASSERT_NE(ran.find("processed: 1/1"), std::string::npos) << mode << ": " << ran << daemon_->log();
  }
  // Each run opens two connections: one to learn the tables' scale, then the client's own.
  const auto found = conversations(4, RawProtocol::postgres);
  ASSERT_EQ(found.size(), 4u) << daemon_->log();
  const auto scale = [](const std::vector<RawMessageRow>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const RawMessageRow& r) {
      return r.text.starts_with("Query: select count(*) from pgbench_branches");
    });
  };
  std::vector<std::vector<RawMessageRow>> clients;
  for (const auto& rows : found) {
    if (!scale(rows)) clients.push_back(rows);
  }
  ASSERT_EQ(clients.size(), 2u) << "one client connection of each run";

  const auto has = [](const std::vector<RawMessageRow>& rows, FrameDirection direction, std::string_view start) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const RawMessageRow& r) { return r.direction == direction && r.text.starts_with(start); });
  };
  using enum FrameDirection;
  // Each statement of the transaction parsed, bound with its values as text, described,
  // executed and synced; the server answers each step.
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "extended" : "prepared");
    const std::vector<RawMessageRow>& rows = clients[i];
    const std::string statement = i == 0 ? "unnamed statement" : "statement P";
    EXPECT_TRUE(has(rows, sent, "Startup v3.0 user=tester database=postgres")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, sent, "Parse " + statement + (i == 0 ? ": " : ""))) << listed(texts(rows));
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const RawMessageRow& r) {
      return r.text.find("UPDATE pgbench_accounts SET abalance = abalance + $1 WHERE aid = $2") != std::string::npos;
    })) << listed(texts(rows));
    EXPECT_TRUE(has(rows, sent, "Bind unnamed portal to " + statement)) << listed(texts(rows));
    EXPECT_TRUE(std::any_of(
        rows.begin(), rows.end(),
        [](const RawMessageRow& r) { return r.text.starts_with("Bind ") && r.text.find(": ('") != std::string::npos; }))
        << "the values bound as text" << listed(texts(rows));
    EXPECT_TRUE(has(rows, sent, "Describe ")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, sent, "Execute unnamed portal")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, sent, "Sync")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, received, "ParseComplete")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, received, "BindComplete")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, received, "NoData")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, received, "RowDescription: abalance")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, received, "DataRow: ")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, received, "CommandComplete UPDATE 1")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, received, "CommandComplete INSERT 0 1")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, received, "ReadyForQuery (in transaction)")) << listed(texts(rows));
    EXPECT_TRUE(has(rows, sent, "Terminate")) << listed(texts(rows));
    for (const RawMessageRow& row : rows) EXPECT_NE(row.tone, WireMessage::Tone::error) << row.text;
    EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [](const RawMessageRow& r) {
      return r.text.starts_with("Not Postgres") || r.text.starts_with("Incomplete");
    })) << listed(texts(rows));
  }
}

// --- MariaDB

const fs::path mariadbServer = "/usr/sbin/mariadbd";
const fs::path mariadbInstall = "/usr/bin/mariadb-install-db";
const fs::path mariadbClient = "/usr/bin/mariadb";
constexpr std::uint16_t mysqlPort = 3306;

// The server runs as the package's mysql user, in a data folder of the test's.
class MariaDBCaptureTest : public ServerCaptureTest {
 protected:
  void SetUp() override {
    InspectorDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!need({mariadbServer, mariadbInstall, mariadbClient}, "mariadb-server and mariadb-client") ||
        ::getpwnam("mysql") == nullptr) {
      GTEST_SKIP() << (skipped_.empty() ? "the mysql user is missing" : skipped_);
    }
    watchClient(mariadbClient);
    const struct ::passwd* user = ::getpwnam("mysql");
    data_ = folder_ / "mariadb";
    fs::create_directories(data_);
    ASSERT_EQ(::chown(data_.c_str(), user->pw_uid, user->pw_gid), 0);
    const auto made =
        Subprocess::run(mariadbInstall, {"--no-defaults", "--user=mysql", "--datadir=" + (data_ / "db").string(),
                                         "--auth-root-authentication-method=socket", "--skip-test-db"});
    ASSERT_TRUE(made && made->succeeded()) << (made ? made->errorOutput + made->output : made.error().message);
    startServer(mariadbServer,
                {"--no-defaults", "--user=mysql", "--datadir=" + (data_ / "db").string(),
                 "--socket=" + (data_ / "socket").string(), "--bind-address=" + std::string(serverAddress),
                 "--port=" + std::to_string(mysqlPort), "--pid-file=" + (data_ / "pid").string(), "--skip-log-bin",
                 "--log-error=" + (data_ / "log").string()});
    ASSERT_TRUE(testing::eventually([&] { return local("select 1") == "1\n"; }, 20ms))
        << "mariadbd did not answer: " << testing::readBytes(data_ / "log");
    ASSERT_EQ(local("create user tester@'%' identified by '" + password +
                    "'; create database shop; grant all on shop.* to tester@'%'; create table shop.items (id int, "
                    "name varchar(20)); insert into shop.items values (1, 'alice'), (2, 'bob'), (3, 'carol')"),
              "");
  }

  // As root over the server's socket, in the server namespace.
  std::string local(const std::string& query) {
    return run(namespaces_->server.name(), mariadbClient,
               {"--no-defaults", "--socket=" + (data_ / "socket").string(), "-u", "root", "-N", "-B", "-e", query});
  }

  std::string clientQuery(const std::string& query) {
    return run(namespaces_->client.name(), "/usr/bin/env",
               {"MYSQL_PWD=" + password, client_.string(), "--no-defaults", "--skip-ssl", "-h", serverAddress, "-P",
                std::to_string(mysqlPort), "-u", "tester", "-N", "-B", "shop", "-e", query});
  }

  void stopServers() override {
    if (server_) server_->terminate(SIGTERM, 20s);
    server_.reset();
  }

  fs::path data_;
};

TEST_F(MariaDBCaptureTest, LoginQueriesAResultSetAndAnErrorDecodeWithThePasswordHidden) {
  startDaemon();
  inspectWatchedProgram({client_}, false, {}, {mysqlPort});
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();

  ASSERT_EQ(clientQuery("select id, name from items order by id"), "1\talice\n2\tbob\n3\tcarol\n") << daemon_->log();
  EXPECT_NE(clientQuery("select * from missing_table").find("failed"), std::string::npos);
  const auto found = conversations(2, RawProtocol::mysql);
  ASSERT_EQ(found.size(), 2u) << daemon_->log();

  const std::vector<std::string> rows = texts(found[0]);
  const auto has = [](const std::vector<std::string>& all, std::string_view start) {
    return std::any_of(all.begin(), all.end(), [&](const std::string& row) { return row.starts_with(start); });
  };
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(rows[0].starts_with("Handshake: MySQL ")) << listed(rows);
  EXPECT_NE(rows[0].find("MariaDB"), std::string::npos) << rows[0];
  EXPECT_TRUE(has(rows, "Login user=tester")) << listed(rows);
  EXPECT_TRUE(has(rows, "OK, logged in")) << listed(rows);
  EXPECT_TRUE(has(rows, "Query: select id, name from items order by id")) << listed(rows);
  EXPECT_TRUE(has(rows, "Result set (id, name), 3 rows, first: 1 | alice")) << listed(rows);
  const bool errorShown = std::any_of(found[1].begin(), found[1].end(), [](const RawMessageRow& row) {
    return row.tone == WireMessage::Tone::error && row.text.starts_with("ERR 1146") &&
           row.text.find("missing_table") != std::string::npos;
  });
  EXPECT_TRUE(errorShown) << listed(texts(found[1]));
}

}  // namespace
}  // namespace corvane
