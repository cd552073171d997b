#pragma once
// The records of the exec guard that the guard daemon and the application share: its mode and
// rules, one judged launch, its health report and the application's log of launches. Both sides
// compile this one definition, so the keys, raw values and optionality here bind the two.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {

// The product's own team: its programs are never judged by rules.
inline constexpr std::string_view guardOwnTeamID = "QJ2HV6TW3Z";

// In case order, which is also the order the views list them in.
enum class GuardMode { off, monitor, protect, lockdown };
std::string_view guardModeRawValue(GuardMode mode);
std::optional<GuardMode> guardModeFromRawValue(std::string_view text);

// Who vouches for a program, with the integer raw values the wire carries.
enum class SigningCategory : int {
  unknown = -1,
  invalid = 0,
  platform = 1,
  testFlight = 2,
  development = 3,
  appStore = 4,
  enterprise = 5,
  developerID = 6,
  localSigning = 7,
  rosetta = 8,
  oopJIT = 9,
  none = 10,
};
// Every case, in case order (invalid first, unknown last).
inline constexpr SigningCategory allSigningCategories[] = {
    SigningCategory::invalid,  SigningCategory::platform,   SigningCategory::testFlight,  SigningCategory::development,
    SigningCategory::appStore, SigningCategory::enterprise, SigningCategory::developerID, SigningCategory::localSigning,
    SigningCategory::rosetta,  SigningCategory::oopJIT,     SigningCategory::none,        SigningCategory::unknown};
std::optional<SigningCategory> signingCategoryFromRawValue(std::int64_t value);
// A broken record, a file its user can change, or nothing vouching: what Protect distrusts.
bool isUntrusted(SigningCategory category);
// The user-facing name: "Debian", "Flatpak or Snap", "User-changeable", "Unsigned".
std::string_view signingCategoryLabel(SigningCategory category);

// The program a launch started, as the guard saw it when the kernel asked.
struct ExecInfo {
  std::string path;
  std::int32_t pid = 0;
  std::int32_t ppid = 0;
  std::optional<std::string> parentPath;
  std::uint32_t uid = 0;
  std::optional<std::string> teamID;
  std::optional<std::string> signingID;
  // The file's SHA-256 in lower-case hex; empty when it could not be read.
  std::string cdhash;
  SigningCategory category = SigningCategory::unknown;
  // System software of this computer's own distribution.
  bool isPlatform = false;
  // The file carries "user.xdg.origin.url": a browser downloaded it.
  bool quarantined = false;
  // Always empty here: the command line cannot be read while the kernel holds the exec.
  std::vector<std::string> arguments;

  bool operator==(const ExecInfo&) const = default;
};

struct GuardRule {
  enum class Kind { cdhash, signingID, teamID, pathPrefix };
  enum class Action { allow, block };

  Uuid id;
  Kind kind = Kind::pathPrefix;
  // The hash, signing identifier, team identifier or path prefix the rule matches.
  std::string value;
  std::optional<std::string> teamID;
  Action action = Action::allow;
  std::optional<std::string> label;
  bool enabled = true;
  Date created;

  // The rule proposed for one launched program: its most specific identity (signing identifier
  // with team, else its hash unless the signature is broken, else its path). `label` is the
  // program's display name, which the application knows.
  static GuardRule proposedFor(const ExecInfo& exec, Action action, std::string label, Uuid id, Date created);

  // Whether the rule names this program; disabled rules and empty values match nothing.
  bool matches(const ExecInfo& exec) const;
  // One line of what it matches: a signing identifier with its team in parentheses.
  std::string displayValue() const;

  bool operator==(const GuardRule&) const = default;
};
std::string_view guardRuleKindRawValue(GuardRule::Kind kind);
std::string_view guardRuleActionRawValue(GuardRule::Action action);

struct GuardConfig {
  GuardMode mode = GuardMode::monitor;
  std::vector<GuardRule> rules;

  bool operator==(const GuardConfig&) const = default;
};

// A verdict on one launch and why.
struct GuardDecision {
  // In the order the decision asks.
  enum class Reason {
    platform,
    ownTeam,
    allowRule,
    blockRule,
    monitorOnly,
    untrustedFromInternet,
    untrustedFromRiskyPath,
    trustedSigner,
    notAllowlisted,
    allowedByMode,
  };

  bool allowed = true;
  Reason reason = Reason::monitorOnly;

  bool operator==(const GuardDecision&) const = default;
};
using GuardDecisionReason = GuardDecision::Reason;
std::string_view guardReasonRawValue(GuardDecisionReason reason);
std::optional<GuardDecisionReason> guardReasonFromRawValue(std::string_view text);
// The user-facing sentence: "Blocked by your rule".
std::string_view guardReasonLabel(GuardDecisionReason reason);

struct GuardEvent {
  Uuid id;
  Date time;
  ExecInfo exec;
  // The launch was let through.
  bool allowed = true;
  GuardDecisionReason reason = GuardDecisionReason::monitorOnly;
  // The verdict reached the kernel in time; false when the deadline passed and the launch ran.
  bool enforced = true;

  bool operator==(const GuardEvent&) const = default;
};

enum class GuardClientState { starting, running, needsFullDiskAccess, notEntitled, failed };
std::string_view guardClientStateRawValue(GuardClientState state);
std::optional<GuardClientState> guardClientStateFromRawValue(std::string_view text);

struct GuardStatus {
  using Client = GuardClientState;

  Client client = Client::starting;
  std::optional<std::string> detail;
  GuardMode mode = GuardMode::monitor;
  // Launches go through when the guard cannot answer in time.
  bool failOpen = true;
  std::string version;
  std::int64_t launchesSeen = 0;
  std::int64_t blocked = 0;
  // Whether the kernel's BPF LSM decides beside fanotify; none from a guard that does not say.
  std::optional<bool> decidedInKernel;

  bool operator==(const GuardStatus&) const = default;
};

// Launches newest first, never more than the capacity fixed when the log is made.
struct GuardEventLog {
  std::vector<GuardEvent> events;
  std::size_t capacity = 1000;

  // Puts a batch that arrived oldest first at the front (newest first) and cuts the oldest.
  void addBatch(const std::vector<GuardEvent>& oldestFirst);
  void cutToCapacity();

  bool operator==(const GuardEventLog&) const = default;
};

}  // namespace corvane

namespace corvane::json {
template <>
struct Codec<ExecInfo> {
  static Value write(const ExecInfo&, DateForm);
  static ExecInfo read(const Reader&, DateForm);
};
template <>
struct Codec<GuardRule> {
  static Value write(const GuardRule&, DateForm);
  static GuardRule read(const Reader&, DateForm);
};
template <>
struct Codec<GuardConfig> {
  static Value write(const GuardConfig&, DateForm);
  static GuardConfig read(const Reader&, DateForm);
};
template <>
struct Codec<GuardEvent> {
  static Value write(const GuardEvent&, DateForm);
  static GuardEvent read(const Reader&, DateForm);
};
template <>
struct Codec<GuardStatus> {
  static Value write(const GuardStatus&, DateForm);
  static GuardStatus read(const Reader&, DateForm);
};
}  // namespace corvane::json
