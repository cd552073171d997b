#pragma once
// The authorization check on polkit: org.freedesktop.PolicyKit1.Authority.CheckAuthorization on
// the system bus, for a "unix-process" subject (pid, start time, uid, and the pidfd when there is
// one), letting polkit's agent ask the user. One thread of its own holds the bus connection, made
// at the first check and again after it broke, and gives every answer. No bus, no polkit, an
// error, no answer in time: the answer is unavailable with a sentence, never trust.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/platform/AuthorizationCheck.hpp"

namespace corvane {

class PolkitAuthorizationCheck final : public AuthorizationCheck {
 public:
  static constexpr std::string_view systemBusAddress = "unix:path=/run/dbus/system_bus_socket";

  struct Settings {
    // A D-Bus address ("unix:path=...").
    std::string busAddress = std::string(systemBusAddress);
    // Long: the user may be typing a password.
    std::chrono::seconds timeout{300};

    // DBUS_SYSTEM_BUS_ADDRESS when set, else the standard system bus.
    static Settings fromEnvironment();
  };

  explicit PolkitAuthorizationCheck(Settings settings);
  // Withdraws the checks under way from polkit and answers them as unavailable.
  ~PolkitAuthorizationCheck() override;
  PolkitAuthorizationCheck(const PolkitAuthorizationCheck&) = delete;
  PolkitAuthorizationCheck& operator=(const PolkitAuthorizationCheck&) = delete;

  void check(AuthorizationSubject subject, std::string_view actionId, Done done) override;

  struct Core;

 private:
  std::unique_ptr<Core> core_;
};

}  // namespace corvane
