#pragma once
// Whether a running process may perform an action that the system's administrators guard: the
// system's authorization service asks the process's user for a password (or lets it pass, or
// refuses) per its policy for the action. The answer comes later, on a thread of the check's own:
// the user may take minutes to answer, and nothing that asks may wait for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/platform/IpcFileHandle.hpp"

namespace corvane {

// One run of one process: its pid and start time together name it even once the pid is reused.
struct AuthorizationSubject {
  std::int32_t pid = 0;
  // Clock ticks from boot to the start of the process: field 22 of /proc/PID/stat.
  std::uint64_t startTime = 0;
  std::uint32_t uid = 0;
  // A pidfd of the process when the caller has one (it names the process beyond doubt); empty else.
  IpcFileHandle pidfd;
};

struct AuthorizationAnswer {
  enum class Kind : std::uint8_t {
    authorized,
    // The service refused, or the user dismissed its dialog.
    notAuthorized,
    // No answer could be had (no service, no bus, an error): treated as a refusal, never as trust.
    unavailable,
  };
  Kind kind = Kind::unavailable;
  // Why it is not authorized, as a sentence; empty when authorized.
  std::string reason;

  bool authorized() const { return kind == Kind::authorized; }
  static AuthorizationAnswer granted() { return {Kind::authorized, {}}; }
  static AuthorizationAnswer refused(std::string reason) { return {Kind::notAuthorized, std::move(reason)}; }
  static AuthorizationAnswer unavailableBecause(std::string reason) { return {Kind::unavailable, std::move(reason)}; }

  bool operator==(const AuthorizationAnswer&) const = default;
};

class AuthorizationCheck {
 public:
  using Done = std::function<void(AuthorizationAnswer)>;

  virtual ~AuthorizationCheck() = default;
  // May `subject` perform `actionId`, the user allowed to be asked? `done` runs exactly once,
  // never inside this call and never while the check's own locks are held; a check destroyed
  // first answers what it still holds as unavailable.
  virtual void check(AuthorizationSubject subject, std::string_view actionId, Done done) = 0;
};

using AuthorizationCheckPtr = std::shared_ptr<AuthorizationCheck>;

}  // namespace corvane
