#pragma once
// Whether this computer is protected, one record wherever it shows (the sidebar's status, the
// overview's card, the tray panel): its case, and for a problem the whole sentence why. The
// shell computes it (ProtectionInputs); the views read it. Pure values; any thread.

#include <cstdint>
#include <string>
#include <utility>

namespace corvane {

struct ProtectionStatus {
  enum class Case : std::uint8_t {
    problem,
    notInstalled,
    needsApproval,
    restartRequired,
    off,
    connecting,
    protected_,
    travel,
    locked,
  };

  static constexpr const char* filterNotRunningText =
      "The filter is not running. Turn protection off and on, or restart this computer.";

  Case kind = Case::connecting;
  // For problem only: a whole sentence for the user.
  std::string message;

  ProtectionStatus(Case value = Case::connecting) : kind(value) {}
  ProtectionStatus(Case value, std::string sentence) : kind(value), message(std::move(sentence)) {}
  static ProtectionStatus problem(std::string message);

  // Set-up is unfinished: the filter is missing, unapproved, waiting for a restart or broken.
  bool setUpUnfinished() const;
  // The filter is judging traffic: protected, travel or locked.
  bool judgesTraffic() const;

  bool operator==(const ProtectionStatus&) const = default;
};

// The same two questions of a case alone.
bool setupUnfinished(ProtectionStatus::Case status);
bool judgesTraffic(ProtectionStatus::Case status);

}  // namespace corvane
