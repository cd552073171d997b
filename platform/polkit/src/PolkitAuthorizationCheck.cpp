#include "corvane/platform/polkit/PolkitAuthorizationCheck.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <expected>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/Threads.hpp"
#include "corvane/platform/systembus/SystemBusConnection.hpp"

namespace corvane {
namespace {

constexpr const char* polkitName = "org.freedesktop.PolicyKit1";
constexpr const char* authorityPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* authorityInterface = "org.freedesktop.PolicyKit1.Authority";
// CheckAuthorization's flag that lets polkit's agent ask the user.
constexpr std::uint32_t allowUserInteraction = 1;
constexpr std::string_view threadLabel = "quillot.corvane.filter.polkit";

std::string errnoText(int error) { return std::strerror(error < 0 ? -error : error); }

AuthorizationAnswer busErrorAnswer(const sd_bus_error& error) {
  const std::string name = error.name ? error.name : "";
  if (name == SD_BUS_ERROR_SERVICE_UNKNOWN || name == SD_BUS_ERROR_NAME_HAS_NO_OWNER) {
    return AuthorizationAnswer::unavailableBecause("The system's authorization service (polkit) is not running.");
  }
  if (name == SD_BUS_ERROR_TIMEOUT || name == SD_BUS_ERROR_NO_REPLY) {
    return AuthorizationAnswer::unavailableBecause(
        "The system's authorization service (polkit) gave no answer in time.");
  }
  std::string detail = error.message && *error.message ? error.message : name;
  return AuthorizationAnswer::unavailableBecause(
      "The system's authorization service (polkit) could not check: " + detail + ".");
}

// The answer in a reply of CheckAuthorization: (is_authorized, is_challenge, details).
AuthorizationAnswer replyAnswer(sd_bus_message* reply) {
  if (sd_bus_message_is_method_error(reply, nullptr) > 0) {
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    return error ? busErrorAnswer(*error)
                 : AuthorizationAnswer::unavailableBecause("The system's authorization service (polkit) failed.");
  }
  const AuthorizationAnswer unreadable = AuthorizationAnswer::unavailableBecause(
      "The system's authorization service (polkit) gave an answer that cannot be read.");
  int authorized = 0;
  int challenge = 0;
  if (sd_bus_message_enter_container(reply, 'r', "bba{ss}") < 0) return unreadable;
  if (sd_bus_message_read(reply, "bb", &authorized, &challenge) < 0) return unreadable;
  bool dismissed = false;
  if (sd_bus_message_enter_container(reply, 'a', "{ss}") < 0) return unreadable;
  while (true) {
    const int entered = sd_bus_message_enter_container(reply, 'e', "ss");
    if (entered < 0) return unreadable;
    if (entered == 0) break;
    const char* key = nullptr;
    const char* value = nullptr;
    if (sd_bus_message_read(reply, "ss", &key, &value) < 0) return unreadable;
    if (std::string_view(key) == "polkit.dismissed" && std::string_view(value) == "true") dismissed = true;
    if (sd_bus_message_exit_container(reply) < 0) return unreadable;
  }
  if (authorized) return AuthorizationAnswer::granted();
  if (dismissed) return AuthorizationAnswer::refused("The user dismissed the request for a password.");
  if (challenge) {
    return AuthorizationAnswer::refused(
        "It needs the user's password, and no authentication agent of the user's session could ask for it.");
  }
  return AuthorizationAnswer::refused("The system's policy does not allow it.");
}

}  // namespace

struct PolkitAuthorizationCheck::Core {
  struct Request {
    AuthorizationSubject subject;
    std::string actionId;
    Done done;
  };
  struct Call {
    Core* core = nullptr;
    std::string cancellationId;
    Done done;
    sd_bus_slot* slot = nullptr;
  };

  explicit Core(Settings given)
      : settings(std::move(given)),
        bus({.address = settings.busAddress, .passFileHandles = true, .prepare = [this](sd_bus* fresh) {
               return sd_bus_attach_event(fresh, event, SD_EVENT_PRIORITY_NORMAL);
             }}) {}

  // On the loop: the bus, connected now when it is not (or no longer) open; an error sentence else.
  std::expected<sd_bus*, std::string> connectedBus() {
    if (bus.current() && sd_bus_is_open(bus.current()) <= 0) dropBus();
    const std::expected<sd_bus*, int> connected = bus.bus();
    if (!connected) {
      const int r = connected.error();
      return std::unexpected("The system's authorization service (polkit) cannot be reached: the system bus at " +
                             settings.busAddress + " does not answer (" + errnoText(r) + ").");
    }
    return *connected;
  }

  void dropBus() {
    if (!bus.current()) return;
    sd_bus_detach_event(bus.current());
    bus.close();
  }

  // On the loop.
  void start(Request request) {
    auto answerNow = [&](AuthorizationAnswer answer) {
      runTask(threadLabel, [&] { request.done(std::move(answer)); });
    };
    std::expected<sd_bus*, std::string> connected = connectedBus();
    if (!connected) {
      answerNow(AuthorizationAnswer::unavailableBecause(connected.error()));
      return;
    }
    sd_bus_message* message = nullptr;
    auto call = std::make_unique<Call>();
    call->core = this;
    call->cancellationId = "corvane-" + std::to_string(++calls);
    const AuthorizationSubject& subject = request.subject;
    int r = sd_bus_message_new_method_call(*connected, &message, polkitName, authorityPath, authorityInterface,
                                           "CheckAuthorization");
    if (r >= 0) r = sd_bus_message_open_container(message, 'r', "sa{sv}");
    if (r >= 0) r = sd_bus_message_append(message, "s", "unix-process");
    if (r >= 0) r = sd_bus_message_open_container(message, 'a', "{sv}");
    if (r >= 0) {
      r = sd_bus_message_append(message, "{sv}{sv}{sv}", "pid", "u", static_cast<std::uint32_t>(subject.pid),
                                "start-time", "t", subject.startTime, "uid", "i",
                                static_cast<std::int32_t>(subject.uid));
    }
    if (r >= 0 && subject.pidfd.valid()) r = sd_bus_message_append(message, "{sv}", "pidfd", "h", subject.pidfd.get());
    if (r >= 0) r = sd_bus_message_close_container(message);
    if (r >= 0) r = sd_bus_message_close_container(message);
    if (r >= 0) {
      r = sd_bus_message_append(message, "sa{ss}us", request.actionId.c_str(), 0, allowUserInteraction,
                                call->cancellationId.c_str());
    }
    if (r >= 0) {
      const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(settings.timeout).count();
      r = sd_bus_call_async(*connected, &call->slot, message, &Core::replied, call.get(),
                            static_cast<std::uint64_t>(timeout));
    }
    sd_bus_message_unref(message);
    if (r < 0) {
      answerNow(AuthorizationAnswer::unavailableBecause(
          "The system's authorization service (polkit) could not be asked (" + errnoText(r) + ")."));
      return;
    }
    call->done = std::move(request.done);
    Call* key = call.get();
    inflight.emplace(key, std::move(call));
  }

  static int replied(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* call = static_cast<Call*>(userdata);
    Core& core = *call->core;
    const auto it = core.inflight.find(call);
    if (it == core.inflight.end()) return 0;
    std::unique_ptr<Call> owned = std::move(it->second);
    core.inflight.erase(it);
    const AuthorizationAnswer answer = replyAnswer(reply);
    owned->slot = sd_bus_slot_unref(owned->slot);
    runTask(threadLabel, [&] { owned->done(answer); });
    return 0;
  }

  static int woken(sd_event_source*, int fd, std::uint32_t, void* userdata) {
    auto& core = *static_cast<Core*>(userdata);
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
    std::deque<Request> arrived;
    bool stop = false;
    {
      std::lock_guard guard(core.mutex);
      arrived = std::move(core.incoming);
      core.incoming.clear();
      stop = core.stopping;
    }
    if (stop) {
      // polkit is told to close the dialogs of the checks under way, sent as the loop's exit
      // flushes the bus; their callers then hear from the destructor that no answer came.
      if (core.bus.current() && sd_bus_is_open(core.bus.current()) > 0) {
        for (const auto& [key, call] : core.inflight) {
          sd_bus_call_method_async(core.bus.current(), nullptr, polkitName, authorityPath, authorityInterface,
                                   "CancelCheckAuthorization", nullptr, nullptr, "s", call->cancellationId.c_str());
        }
      }
      std::lock_guard guard(core.mutex);
      for (Request& request : arrived) core.incoming.push_back(std::move(request));
      sd_event_exit(core.event, 0);
      return 0;
    }
    for (Request& request : arrived) core.start(std::move(request));
    return 0;
  }

  void wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
  }

  Settings settings;
  sd_event* event = nullptr;
  sd_event_source* wakeSource = nullptr;
  int wakeFd = -1;
  SystemBusConnection bus;
  std::uint64_t calls = 0;
  std::map<Call*, std::unique_ptr<Call>> inflight;
  std::mutex mutex;
  std::deque<Request> incoming;
  bool stopping = false;
  // Set when the loop could not be made: every check is answered at once with it.
  std::string broken;
  std::thread thread;
};

PolkitAuthorizationCheck::Settings PolkitAuthorizationCheck::Settings::fromEnvironment() {
  Settings settings;
  if (const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); address && *address != '\0') {
    settings.busAddress = address;
  }
  return settings;
}

PolkitAuthorizationCheck::PolkitAuthorizationCheck(Settings settings)
    : core_(std::make_unique<Core>(std::move(settings))) {
  Core& core = *core_;
  core.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  int r = core.wakeFd < 0 ? -errno : sd_event_new(&core.event);
  if (r >= 0) r = sd_event_add_io(core.event, &core.wakeSource, core.wakeFd, EPOLLIN, &Core::woken, &core);
  if (r < 0) {
    core.broken = "The authorization check could not start its event loop (" + errnoText(r) + ").";
    Logger("quillot.corvane.filter", "polkit").error(core.broken);
    return;
  }
  core.thread = std::thread([&core] { runTask(threadLabel, [&] { sd_event_loop(core.event); }); });
  nameThread(core.thread, threadLabel);
}

PolkitAuthorizationCheck::~PolkitAuthorizationCheck() {
  Core& core = *core_;
  if (core.thread.joinable()) {
    {
      std::lock_guard guard(core.mutex);
      core.stopping = true;
    }
    core.wake();
    core.thread.join();
  }
  // The loop has ended: what it held is ours now.
  std::vector<Done> unanswered;
  for (auto& [key, call] : core.inflight) {
    call->slot = sd_bus_slot_unref(call->slot);
    unanswered.push_back(std::move(call->done));
  }
  core.inflight.clear();
  for (Core::Request& request : core.incoming) unanswered.push_back(std::move(request.done));
  core.incoming.clear();
  core.dropBus();
  if (core.wakeSource) sd_event_source_unref(core.wakeSource);
  if (core.event) sd_event_unref(core.event);
  if (core.wakeFd >= 0) ::close(core.wakeFd);
  for (Done& done : unanswered) {
    runTask(threadLabel, [&] {
      done(AuthorizationAnswer::unavailableBecause(
          "The filter stopped before the system's authorization service answered."));
    });
  }
}

void PolkitAuthorizationCheck::check(AuthorizationSubject subject, std::string_view actionId, Done done) {
  Core& core = *core_;
  if (!core.broken.empty()) {
    // Never inside this call: the answer goes through a thread of its own.
    std::thread([done = std::move(done), reason = core.broken]() mutable {
      runTask(threadLabel, [&] { done(AuthorizationAnswer::unavailableBecause(reason)); });
    }).detach();
    return;
  }
  {
    std::lock_guard guard(core.mutex);
    core.incoming.push_back(Core::Request{std::move(subject), std::string(actionId), std::move(done)});
  }
  core.wake();
}

}  // namespace corvane
