// An authentication agent that never answers, for tests against a real polkitd: registered for
// one process (argv[1], its start time read from /proc), it writes each request it is asked to
// begin and each cancel to a log (argv[2]) and replies to neither until polkit cancels it, as a
// dialog the owner walked away from. The bus is DBUS_SYSTEM_BUS_ADDRESS.

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr const char* agentPath = "/quillot/corvane/test/SilentAgent";
std::FILE* logFile = nullptr;
// The requests under way, kept unanswered: cookie to call.
std::map<std::string, sd_bus_message*> pending;

void note(const std::string& line) {
  std::fprintf(logFile, "%s\n", line.c_str());
  std::fflush(logFile);
}

// Field 22 of /proc/PID/stat, after the command's closing parenthesis.
unsigned long long startTimeOf(const std::string& pid) {
  std::ifstream file("/proc/" + pid + "/stat");
  std::stringstream text;
  text << file.rdbuf();
  const std::string stat = text.str();
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

int begin(sd_bus_message* call, void*, sd_bus_error*) {
  const char* action = nullptr;
  const char* message = nullptr;
  const char* icon = nullptr;
  if (sd_bus_message_read(call, "sss", &action, &message, &icon) < 0) return -EINVAL;
  if (sd_bus_message_skip(call, "a{ss}") < 0) return -EINVAL;
  const char* cookie = nullptr;
  if (sd_bus_message_read(call, "s", &cookie) < 0) return -EINVAL;
  note(std::string("begin ") + action);
  pending[cookie] = sd_bus_message_ref(call);
  // Handled: no reply now, nor later.
  return 1;
}

int cancel(sd_bus_message* call, void*, sd_bus_error*) {
  const char* cookie = nullptr;
  if (sd_bus_message_read(call, "s", &cookie) < 0) return -EINVAL;
  note("cancel");
  if (const auto it = pending.find(cookie); it != pending.end()) {
    sd_bus_reply_method_errorf(it->second, "org.freedesktop.PolicyKit1.Error.Cancelled", "Cancelled");
    sd_bus_message_unref(it->second);
    pending.erase(it);
  }
  return sd_bus_reply_method_return(call, "");
}

const sd_bus_vtable agentTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("BeginAuthentication", "sssa{ss}sa(sa{sv})", "", begin, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("CancelAuthentication", "s", "", cancel, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PID LOG\n", argv[0]);
    return 2;
  }
  logFile = std::fopen(argv[2], "a");
  if (logFile == nullptr) return 2;
  sd_bus* bus = nullptr;
  int r = sd_bus_default_system(&bus);
  if (r >= 0)
    r = sd_bus_add_object_vtable(bus, nullptr, agentPath, "org.freedesktop.PolicyKit1.AuthenticationAgent", agentTable,
                                 nullptr);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (r >= 0) {
    const unsigned pid = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
    const unsigned long long start = startTimeOf(argv[1]);
    r = sd_bus_call_method(bus, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                           "org.freedesktop.PolicyKit1.Authority", "RegisterAuthenticationAgent", &error, nullptr,
                           "(sa{sv})ss", "unix-process", 2, "pid", "u", pid, "start-time", "t",
                           static_cast<std::uint64_t>(start), "C", agentPath);
  }
  if (r < 0) {
    std::fprintf(stderr, "the agent could not register: %s %s\n", error.name ? error.name : std::strerror(-r),
                 error.message ? error.message : "");
    return 1;
  }
  note("registered");
  for (;;) {
    r = sd_bus_process(bus, nullptr);
    if (r < 0) return 1;
    if (r > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
  }
}
