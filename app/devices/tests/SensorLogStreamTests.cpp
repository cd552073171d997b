#include "corvane/app/devices/SensorLogStream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/devices/MicrophoneMonitor.hpp"

extern char** environ;

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = SoundServerObject::Kind;

TEST(PipeWireUsages, ACaptureStreamLinkedFromASourceIsAUseOfThatSourceByTheClientsProcess) {
  const std::map<std::uint32_t, SoundServerObject> objects{
      {30, {Kind::client, {{"pipewire.sec.pid", "4321"}, {"application.name", "Recorder"}}}},
      {31, {Kind::client, {{"application.name", "Nameless"}}}},
      {40,
       {Kind::node,
        {{"media.class", "Audio/Source"}, {"node.name", "alsa_input.usb-Mic"}, {"node.description", "USB Mic"}}}},
      {41, {Kind::node, {{"media.class", "Audio/Sink"}, {"node.name", "speakers"}}}},
      {42, {Kind::node, {{"media.class", "Video/Source"}, {"node.name", "v4l2_input.cam"}}}},
      {50,
       {Kind::node, {{"media.class", "Stream/Input/Audio"}, {"client.id", "30"}, {"application.process.id", "99"}}}},
      {51, {Kind::node, {{"media.class", "Stream/Input/Audio"}, {"client.id", "31"}}}},
      {52, {Kind::node, {{"media.class", "Stream/Input/Video"}, {"client.id", "30"}}}},
      {53, {Kind::node, {{"media.class", "Stream/Input/Audio"}, {"application.process.id", "77"}}}},
      {54, {Kind::node, {{"media.class", "Stream/Output/Audio"}, {"client.id", "30"}}}},
      {55, {Kind::node, {{"media.class", "Stream/Input/Audio"}, {"application.process.id", "88"}}}},
      // Two ports of one source into one stream: one use.
      {60, {Kind::link, {{"link.output.node", "40"}, {"link.input.node", "50"}}}},
      {61, {Kind::link, {{"link.output.node", "40"}, {"link.input.node", "50"}}}},
      {62, {Kind::link, {{"link.output.node", "40"}, {"link.input.node", "51"}}}},
      {63, {Kind::link, {{"link.output.node", "42"}, {"link.input.node", "52"}}}},
      // A sink's monitor recorded is no microphone; a stream of nobody, a link to nothing.
      {64, {Kind::link, {{"link.output.node", "41"}, {"link.input.node", "53"}}}},
      {65, {Kind::link, {{"link.output.node", "40"}, {"link.input.node", "99"}}}},
      {66, {Kind::link, {{"link.output.node", "54"}, {"link.input.node", "41"}}}},
      {67, {Kind::link, {{"link.output.node", "40"}, {"link.input.node", "55"}}}},
  };
  const std::vector<DeviceUsage> usages = pipeWireUsages(objects);
  ASSERT_EQ(usages.size(), 4u);
  const AttributedApp recorder{4321, std::nullopt, std::nullopt, "Recorder"};
  EXPECT_EQ(usages[0], (DeviceUsage{CaptureDevice::microphone, "alsa_input.usb-Mic", "USB Mic", recorder,
                                    AttributionConfidence::exact}))
      << "the server's peer credentials, not the stream's own word";
  EXPECT_EQ(usages[1], (DeviceUsage{CaptureDevice::microphone, "alsa_input.usb-Mic", "USB Mic",
                                    AttributedApp{std::nullopt, std::nullopt, std::nullopt, "Nameless"},
                                    AttributionConfidence::unknown}));
  EXPECT_EQ(usages[2], (DeviceUsage{CaptureDevice::camera, "v4l2_input.cam", std::nullopt, recorder,
                                    AttributionConfidence::exact}));
  EXPECT_EQ(usages[3],
            (DeviceUsage{CaptureDevice::microphone, "alsa_input.usb-Mic", "USB Mic",
                         AttributedApp{88, std::nullopt, std::nullopt, std::nullopt}, AttributionConfidence::inferred}))
      << "a pid the stream gave of itself is a guess";
  EXPECT_TRUE(pipeWireUsages({}).empty());
}

// A program started with the test's environment; killed and reaped at the end.
struct Program {
  pid_t pid = -1;
  Program(std::vector<std::string> arguments, const fs::path& output) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
  }
  void end() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Program() { end(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
};

bool appears(const fs::path& path) {
  return testing::processEventsUntil([&] { return fs::exists(path); }, 10s);
}

// The sound server of a private session: its runtime folder, home and bus are the test's own.
struct PrivateSession : ::testing::Test {
  testing::TempFolder folder;
  fs::path runtime = folder / "runtime";
  fs::path log = folder / "servers.log";
  std::vector<std::unique_ptr<Program>> servers;

  void SetUp() override {
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("HOME", folder.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    ::unsetenv("PIPEWIRE_REMOTE");
    ::unsetenv("PIPEWIRE_RUNTIME_DIR");
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("DISPLAY");
  }
  void TearDown() override {
    for (auto it = servers.rbegin(); it != servers.rend(); ++it) (*it)->end();
  }
  void serve(std::vector<std::string> arguments) {
    servers.push_back(std::make_unique<Program>(std::move(arguments), log));
    ASSERT_GT(servers.back()->pid, 0);
  }
  std::string serverLog() const {
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

bool installed(const char* program) {
  for (const char* folder : {"/usr/bin/", "/bin/"}) {
    if (::access((std::string(folder) + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

struct Watch {
  std::vector<std::vector<DeviceUsage>> seen;
  explicit Watch(MicrophoneMonitor& monitor) {
    QObject::connect(&monitor, &CaptureMonitor::snapshot,
                     [this](const std::vector<DeviceUsage>& usages) { seen.push_back(usages); });
  }
  bool holds(pid_t pid) const {
    return !seen.empty() && std::ranges::any_of(seen.back(), [&](const DeviceUsage& usage) {
      return usage.app && usage.app->pid == pid;
    });
  }
  bool empty() const { return !seen.empty() && seen.back().empty(); }
};

// How long after `since` the recorder was seen; fails the test past `limit`.
void expectRecorderSeen(Watch& watch, pid_t recorder, std::chrono::steady_clock::time_point since,
                        const std::string& source, AttributionConfidence attribution) {
  ASSERT_TRUE(testing::processEventsUntil([&] { return watch.holds(recorder); }, 2s))
      << "not attributed within 2 s of its start";
  const DeviceUsage& use =
      *std::ranges::find_if(watch.seen.back(), [&](const DeviceUsage& u) { return u.app->pid == recorder; });
  EXPECT_EQ(use.device, CaptureDevice::microphone);
  EXPECT_EQ(use.deviceUID, source);
  EXPECT_EQ(use.attribution, attribution);
  EXPECT_TRUE(use.app->path) << "the path the kernel shows for it";
  EXPECT_LT(std::chrono::steady_clock::now() - since, 2s);
}

TEST_F(PrivateSession, PipeWireWithWirePlumberReportsARecorderByItsPidAndItsEnd) {
  if (!installed("pipewire") || !installed("wireplumber") || !installed("pw-record") || !installed("dbus-daemon")) {
    GTEST_SKIP() << "needs pipewire, wireplumber and dbus-daemon (scripts/bootstrap installs them)";
  }
  const fs::path conf = folder / "pipewire.conf";
  std::ofstream(conf) << R"(context.properties = { core.daemon = true core.name = pipewire-0 support.dbus = false }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }
context.modules = [
  { name = libpipewire-module-protocol-native } { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node } { name = libpipewire-module-adapter } { name = libpipewire-module-metadata }
  { name = libpipewire-module-access } { name = libpipewire-module-link-factory } { name = libpipewire-module-session-manager }
]
context.objects = [
  { factory = spa-node-factory args = { factory.name = support.node.driver node.name = Dummy-Driver priority.driver = 8000 } }
  { factory = adapter args = { factory.name = support.null-audio-sink node.name = corvane-test-source
      node.description = "Test Microphone" media.class = Audio/Source/Virtual audio.position = [ MONO ] } }
]
)";
  const fs::path bus = runtime / "bus";
  serve({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus.string()});
  ASSERT_TRUE(appears(bus));
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus.string()).c_str(), 1);
  ::setenv("PIPEWIRE_CONFIG_NAME", conf.c_str(), 1);
  serve({"pipewire"});
  ::unsetenv("PIPEWIRE_CONFIG_NAME");
  ASSERT_TRUE(appears(runtime / "pipewire-0")) << serverLog();
  serve({"wireplumber"});

  auto stream = std::make_shared<SensorLogStream>();
  MicrophoneMonitor monitor(stream);
  Watch watch(monitor);
  monitor.start();
  ASSERT_TRUE(testing::processEventsUntil([&] { return stream->isStreaming() && watch.empty(); })) << serverLog();
  EXPECT_EQ(stream->server(), SensorLogStream::Server::pipeWire);
  EXPECT_TRUE(monitor.attributionAvailable());

  // The session manager links the first recorder once it is up; the second is timed.
  {
    Program warmUp({"pw-record", "--target", "corvane-test-source", (folder / "warm.wav").string()}, log);
    ASSERT_TRUE(testing::processEventsUntil([&] { return watch.holds(warmUp.pid); })) << serverLog();
  }
  ASSERT_TRUE(testing::processEventsUntil([&] { return watch.empty(); }, 2s));
  const auto started = std::chrono::steady_clock::now();
  Program recorder({"pw-record", "--target", "corvane-test-source", (folder / "take.wav").string()}, log);
  expectRecorderSeen(watch, recorder.pid, started, "corvane-test-source", AttributionConfidence::exact);
  recorder.end();
  EXPECT_TRUE(testing::processEventsUntil([&] { return watch.empty(); }, 2s)) << "its end is a stop";

  // The server going away: no use is known, and the stream says it no longer streams.
  for (auto it = servers.rbegin(); it != servers.rend(); ++it) (*it)->end();
  EXPECT_TRUE(testing::processEventsUntil([&] { return !stream->isStreaming(); }, 5s));
  monitor.stop();
}

TEST_F(PrivateSession, WithoutPipeWirePulseAudiosSourceOutputsAreTheUses) {
  if (!installed("pulseaudio") || !installed("parecord"))
    GTEST_SKIP() << "needs pulseaudio (scripts/bootstrap installs it)";
  const fs::path socket = runtime / "pulse.sock";
  serve({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no", "-L",
         "module-native-protocol-unix auth-anonymous=1 socket=" + socket.string(), "-L",
         "module-null-source source_name=corvane-test-mic", "-L", "module-null-sink sink_name=corvane-test-speakers"});
  ASSERT_TRUE(appears(socket)) << serverLog();
  ::setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);

  auto stream = std::make_shared<SensorLogStream>();
  MicrophoneMonitor monitor(stream);
  Watch watch(monitor);
  monitor.start();
  ASSERT_TRUE(testing::processEventsUntil([&] { return stream->isStreaming() && watch.empty(); })) << serverLog();
  EXPECT_EQ(stream->server(), SensorLogStream::Server::pulseAudio);

  const auto started = std::chrono::steady_clock::now();
  Program recorder({"parecord", "-d", "corvane-test-mic", (folder / "take.wav").string()}, log);
  // The client's own word for its pid.
  expectRecorderSeen(watch, recorder.pid, started, "corvane-test-mic", AttributionConfidence::inferred);
  // Recording what the speakers play is not the microphone.
  Program monitorRecorder({"parecord", "-d", "corvane-test-speakers.monitor", (folder / "played.wav").string()}, log);
  testing::processEventsUntil([] { return false; }, 500ms);
  EXPECT_EQ(watch.seen.back().size(), 1u);
  recorder.end();
  EXPECT_TRUE(testing::processEventsUntil([&] { return watch.empty(); }, 2s)) << "its end is a stop";
  monitor.stop();
}

}  // namespace
}  // namespace corvane
