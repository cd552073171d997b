#pragma once
// Who may hold a connection to a service socket, decided the moment it is accepted from the
// peer's uid alone (SO_PEERCRED), before anything about its process is read: a uid that may hold
// no role is closed at once, and each admitted uid holds at most its cap of open connections, so
// one user's flood of connects costs the listener a few system calls each and never keeps another
// user's clients out. The listen backlog is sized from the caps.
//
// Any thread: admit runs on the listener's loop, a place is given back wherever its connection
// ends. The refusal notices are rate-limited per uid, so a flood cannot flood the log.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace corvane {

class IpcAdmission : public std::enable_shared_from_this<IpcAdmission> {
 public:
  enum class Refusal : std::uint8_t {
    noRole,  // the uid may hold no role on this service
    full,    // the uid holds its cap of open connections
  };

  struct Settings {
    // Required: whether a peer of this uid may hold a role at all (root or the owner). Called on
    // the listener's loop for every connection: it must not read files each time.
    std::function<bool(uid_t uid)> mayConnect;
    // Open connections a uid may hold at once: enough for the application, several corvanectl
    // and a test's control connections.
    std::size_t perUID = defaultPerUID;
    // Told of a refused connection (on the listener's loop), at most `noticesPerWindow` times per
    // uid in each `noticeWindow`; `suppressed` counts that uid's refusals not told since the last
    // notice.
    std::function<void(uid_t uid, pid_t pid, Refusal why, std::uint64_t suppressed)> refused;
    std::size_t noticesPerWindow = 20;
    std::chrono::steady_clock::duration noticeWindow = std::chrono::seconds(10);
  };

  static constexpr std::size_t defaultPerUID = 48;
  // Uids whose connections may stand in the backlog at once: root and the owner.
  static constexpr std::size_t admittedUIDs = 2;

  // An admitted connection's place, given back when the last copy goes.
  using Place = std::shared_ptr<const void>;

  // Throws std::invalid_argument without mayConnect or with a cap of 0.
  static std::shared_ptr<IpcAdmission> create(Settings settings);

  // A place for a connection of `uid`, or why not (the refused callback is told, rate-limited).
  std::expected<Place, Refusal> admit(uid_t uid, pid_t pid);

  // The connections of `uid` holding a place now.
  std::size_t open(uid_t uid) const;
  std::size_t perUID() const { return settings_.perUID; }
  // The listen backlog that fits the caps: every admitted uid's full cap can wait at once, and no
  // more, so a flood parks no more than that in the kernel.
  int backlog() const;

 private:
  explicit IpcAdmission(Settings settings);
  struct Holder;
  struct Notices {
    std::chrono::steady_clock::time_point windowStart;
    std::size_t told = 0;
    std::uint64_t suppressed = 0;
  };
  void release(uid_t uid);
  void refuse(uid_t uid, pid_t pid, Refusal why);

  const Settings settings_;
  mutable std::mutex mutex_;
  std::unordered_map<uid_t, std::size_t> open_;
  std::unordered_map<uid_t, Notices> notices_;
};

using IpcAdmissionPtr = std::shared_ptr<IpcAdmission>;

}  // namespace corvane
