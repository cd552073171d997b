// The daemon shaping real traffic in two namespaces (ShapingNamespaces.hpp). Root only.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "corvane/testsupport/ShapingNamespaces.hpp"

namespace corvane {
namespace {

constexpr std::int64_t limit = 8'000'000;
constexpr std::size_t megabytes8 = 8'000'000;

ThrottlePlan portPlan(const std::string& address, std::optional<std::int64_t> cap = std::nullopt) {
  return ThrottlePlan{std::nullopt, cap, {{limit, {{address, 8081}}}}};
}

TEST_F(ShapingNamespaces, APortIsHeldToItsRateAndAnotherIsNot) {
  startDaemon();
  ASSERT_EQ(call("helloWithReply:"), 1);
  ASSERT_EQ(apply(portPlan("10.77.0.2")), ThrottleHelperReply::success(portPlan("10.77.0.2")));

  const double shaped = transfer("10.77.0.2", 8081, megabytes8, false);
  EXPECT_NEAR(shaped, limit, limit * 0.1);
  const double other = transfer("10.77.0.2", 8082, megabytes8, false);
  EXPECT_GT(other, 5 * shaped);
  const double upload = transfer("10.77.0.2", 8081, megabytes8 / 2, true);
  EXPECT_NEAR(upload, limit, limit * 0.1);
  EXPECT_GT(transfer("10.77.0.2", 8082, megabytes8 / 2, true), 5 * upload);

  const json::Value status = call("fetchStatusWithReply:");
  EXPECT_EQ(json::from<ThrottleHelperStatus>(status).value_or(ThrottleHelperStatus{}),
            (ThrottleHelperStatus{true, std::nullopt, 1, "1", std::nullopt}));

  EXPECT_EQ(call("clearWithReply:"), json::to(ThrottleHelperReply::success(ThrottlePlan::empty())));
  EXPECT_EQ(qdiscs(), before);
  EXPECT_EQ(stopDaemon(SIGTERM), 0);
}

TEST_F(ShapingNamespaces, IPv6AndTheCapAreShapedAlike) {
  startDaemon();
  const ThrottlePlan plan = portPlan("fd77::2", 2 * limit);
  ASSERT_TRUE(apply(plan).ok);
  EXPECT_NEAR(transfer("[fd77::2]", 8081, megabytes8 / 2, false), limit, limit * 0.1);
  // The cap takes all other traffic, over either family.
  EXPECT_NEAR(transfer("[fd77::2]", 8082, megabytes8, false), 2 * limit, 2 * limit * 0.1);
  EXPECT_NEAR(transfer("10.77.0.2", 8082, megabytes8 / 2, true), 2 * limit, 2 * limit * 0.1);
}

TEST_F(ShapingNamespaces, TerminationTearsDownAndARestartResumes) {
  startDaemon();
  ASSERT_TRUE(apply(portPlan("10.77.0.2")).ok);
  ASSERT_NE(qdiscs(), before);
  EXPECT_EQ(stopDaemon(SIGTERM), 0);
  EXPECT_EQ(qdiscs(), before);
  EXPECT_EQ(run({ip, "-n", client, "link", "show", "corvane-ifb0"}), "");

  startDaemon();
  // The resume runs first on the work strand, so the status already shows it.
  EXPECT_TRUE(json::from<ThrottleHelperStatus>(call("fetchStatusWithReply:")).value_or(ThrottleHelperStatus{}).shaping);
  EXPECT_NE(qdiscs().find("htb 7148:"), std::string::npos);
  EXPECT_NEAR(transfer("10.77.0.2", 8081, megabytes8 / 2, false), limit, limit * 0.1);
  EXPECT_EQ(stopDaemon(SIGTERM), 0);
  EXPECT_EQ(qdiscs(), before);
}

TEST_F(ShapingNamespaces, AMalformedPlanIsAnsweredAndChangesNothing) {
  startDaemon();
  ASSERT_TRUE(apply(portPlan("10.77.0.2")).ok);
  const json::Value status = call("fetchStatusWithReply:");
  const std::string shaped = qdiscs();
  for (json::Value plan : {json::Value::parse(R"({"capBitsPerSecond": 9000})"), json::Value("{\"targets\":[]}")}) {
    EXPECT_EQ(call("applyPlan:withReply:", json::Value::array({plan})),
              json::to(ThrottleHelperReply::failure(std::string(throttle_messages::malformedPlan))));
  }
  // An unknown selector gets the empty reply, and the connection goes on.
  EXPECT_EQ(call("removeEverythingWithReply:"), nullptr);
  EXPECT_EQ(call("fetchStatusWithReply:"), status);
  EXPECT_EQ(qdiscs(), shaped);
}

TEST_F(ShapingNamespaces, APeerThatIsNotTheApplicationIsRefused) {
  std::ofstream(folder / "etc" / "identities.d" / "corvane.json")
      << R"([{"path": "/usr/bin/true", "signingIdentifier": "quillot.corvane", "teamIdentifier": "QJ2HV6TW3Z"}])";
  daemon = spawn({ip, "netns", "exec", client, CORVANE_THROTTLE_EXECUTABLE},
                 {"CORVANE_RUN_DIR=" + (folder / "run").string(), "CORVANE_ETC_DIR=" + (folder / "etc").string(),
                  "CORVANE_SYSTEM_DIR=" + (folder / "system").string(), "CORVANE_LOG_STDERR=1",
                  "CORVANE_CLIENT_GID=" + std::to_string(::getgid())},
                 folder / "daemon.log");
  ASSERT_TRUE(testing::eventually([&] { return connect(); }));
  EXPECT_EQ(call("helloWithReply:"), nullptr);
  std::ifstream log(folder / "daemon.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("client refused"), std::string::npos) << text;
  EXPECT_EQ(stopDaemon(SIGTERM), 0);
}

// A process of the owner's, in the client's namespace: it asks once and hands the reply back.
// Only calls safe after a fork.
json::Value askAs(uid_t uid, const std::string& netns, const std::filesystem::path& socket, const ThrottlePlan& plan) {
  const std::string body = json::write(
      json::Value{{"id", 1}, {"method", "applyPlan:withReply:"}, {"args", json::Value::array({json::to(plan)})}});
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const int handle = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0 || ::setns(handle, CLONE_NEWNET) != 0) ::_exit(2);
    // As the owner's set-group-ID application: its own group, and the client group at connect.
    if (::setresgid(uid, ::getgid(), ::getgid()) != 0 || ::setuid(uid) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
    const std::uint32_t length = htonl(static_cast<std::uint32_t>(body.size()));
    if (::write(fd, &length, 4) != 4 || ::write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size())) {
      ::_exit(5);
    }
    // One reply, then the daemon keeps the connection open.
    char buffer[8192];
    std::size_t have = 0;
    while (have < sizeof buffer) {
      const ssize_t n = ::read(fd, buffer + have, sizeof buffer - have);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
      std::uint32_t replyLength = 0;
      std::memcpy(&replyLength, buffer, have >= 4 ? 4 : 0);
      if (have >= 4 && have >= 4 + ntohl(replyLength)) break;
    }
    if (::write(ends[1], buffer, have) != static_cast<ssize_t>(have)) ::_exit(6);
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string frame;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) frame.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2 no namespace, 3 no other user, 4 no connection, 5 not sent, 6 not handed";
  if (frame.size() < 4) return nullptr;
  return json::parse(frame.substr(4)).value_or(json::Value()).value("reply", json::Value());
}

// The owner's application slows other users' traffic only with the system's authorization (the
// shaper tells programs apart by endpoint, never by user): with no system bus to ask on, a plan
// that slows more than the plan in force is refused, one that slows less is applied.
TEST_F(ShapingNamespaces, TheOwnersPlansThatSlowOthersMoreNeedTheSystemsAuthorization) {
  constexpr uid_t owner = 3999201;
  std::ofstream(folder / "etc" / "filter.json") << R"({"ownerUID": )" << owner << "}";
  ::chmod((folder / "etc" / "filter.json").c_str(), 0644);
  ::chmod(folder.path().c_str(), 0711);
  ::chmod((folder / "run").c_str(), 0755);
  startDaemon({"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (folder / "no-bus").string()});
  const std::filesystem::path socket = folder / "run" / "quillot.corvane.throttle.sock";
  const json::Value refused = json::to(ThrottleHelperReply::failure(
      "The bandwidth limits were not applied: they slow other users' traffic on this computer too, and the system "
      "could not ask for the owner's authorization."));

  EXPECT_EQ(askAs(owner, client, socket, portPlan("10.77.0.2")), refused);
  EXPECT_EQ(qdiscs(), before);
  // Root is never asked.
  ASSERT_TRUE(apply(portPlan("10.77.0.2")).ok);
  const std::string shaped = qdiscs();
  ASSERT_NE(shaped, before);

  struct Case {
    const char* name;
    ThrottlePlan plan;
    bool applies;
  };
  const Case cases[] = {
      {"a lower limit", ThrottlePlan{std::nullopt, std::nullopt, {{limit / 2, {{"10.77.0.2", 8081}}}}}, false},
      {"a cap for everything else", portPlan("10.77.0.2", 4 * limit), false},
      {"another endpoint limited",
       ThrottlePlan{std::nullopt, std::nullopt, {{limit, {{"10.77.0.2", 8081}, {"10.77.0.2", 8082}}}}}, false},
      {"the same plan", portPlan("10.77.0.2"), true},
      {"a higher limit", ThrottlePlan{std::nullopt, std::nullopt, {{2 * limit, {{"10.77.0.2", 8081}}}}}, true},
      {"no shaping", ThrottlePlan::empty(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string inForce = qdiscs();
    const json::Value reply = askAs(owner, client, socket, c.plan);
    if (c.applies) {
      EXPECT_EQ(reply, json::to(ThrottleHelperReply::success(c.plan)));
    } else {
      EXPECT_EQ(reply, refused);
      EXPECT_EQ(qdiscs(), inForce);
    }
  }
  EXPECT_EQ(qdiscs(), before);
  EXPECT_EQ(stopDaemon(SIGTERM), 0);
}

TEST_F(ShapingNamespaces, AnotherProgramsRootQdiscIsLeftAlone) {
  const std::string device = "cvtc" + std::to_string(::getpid());
  ASSERT_TRUE(ok({ip, "netns", "exec", client, "/usr/sbin/tc", "qdisc", "add", "dev", device, "root", "handle",
                  "5:", "tbf", "rate", "100mbit", "burst", "64kb", "latency", "50ms"}));
  const std::string foreign = qdiscs();
  startDaemon();
  const ThrottleHelperReply reply = apply(portPlan("10.77.0.2"));
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.message, std::string(throttle_messages::foreignQdisc));
  EXPECT_EQ(stopDaemon(SIGTERM), 0);
  EXPECT_EQ(qdiscs(), foreign);
}

}  // namespace
}  // namespace corvane
