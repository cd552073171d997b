#pragma once
// The small derived state that the modules' panels show: the inbound firewall's filter, program
// groups and their order (reachable first), an expiring block's remaining time, where the process
// guard's set-up stands, the Wi-Fi guard's trusted networks rebuilt from their stored identifiers,
// what each module needs, and the twelve symbols a profile can take with the rename rule of the
// profile field. Pure and main-thread free: no state, no input or output, no failure.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/modules/Listener.hpp"
#include "corvane/app/modules/ModuleManifest.hpp"
#include "corvane/shared/guard/GuardRecords.hpp"

namespace corvane {

// Which listening sockets the inbound firewall shows, in the order it offers them.
enum class InboundFilter { listening, reachable, blocked };
std::string_view rawValue(InboundFilter filter);
// Case-sensitive: "Listening" is none.
std::optional<InboundFilter> parseInboundFilter(std::string_view raw);

// 127.0.0.1, ::1 and every 127.x address; the wildcards and every other address are reachable.
bool isLoopbackAddress(std::string_view address);
// Reachable first, then the lower port, then the transport's name ("other" < "tcp" < "udp").
bool listenerDisplayOrder(const Listener& a, const Listener& b);

// The listening sockets of one program.
struct InboundGroup {
  std::string name;
  pid_t pid = 0;
  std::vector<Listener> listeners;

  std::string id() const;
  bool hasReachableListener() const;
  bool operator==(const InboundGroup&) const = default;
};
// Reachable first, then the names without regard to case, then the lower process id.
bool groupDisplayOrder(const InboundGroup& a, const InboundGroup& b);
// The listeners grouped by program (name and pid), each group and its listeners in display order.
std::vector<InboundGroup> groupListeners(const std::vector<Listener>& listeners);

// "1h 2m", "1m", "59s": the time an expiring block has left; "0s" once it has run out.
std::string remainingText(std::chrono::system_clock::time_point until, std::chrono::system_clock::time_point now);

// The process guard's set-up, step by step.
enum class GuardHealthStep { install, approve, fullDiskAccess, watching };
enum class GuardSetupStage { notInstalled, activating, failed, needsApproval, awaitingReboot, active };
enum class GuardStepPosition { done, current, notYet };

struct GuardHealthChain {
  std::optional<GuardHealthStep> current;  // none: every step is done
  bool stalled = false;                    // the current step failed and does not move on

  static GuardHealthChain make(bool installed, GuardSetupStage stage, std::optional<GuardClientState> client);
  GuardStepPosition position(GuardHealthStep step) const;
  bool operator==(const GuardHealthChain&) const = default;
};

// A filesystem the guard could not mark: programs started from it go unchecked. Nothing is to be
// granted (the guard marks every filesystem it can and names the others), so this one sentence
// says the state wherever it shows: the module list's line, the current third step, the banner.
// Short enough for the module list's narrow line, which would cut anything longer.
inline constexpr std::string_view guardUnwatchedFilesystems = "Some filesystems unwatched";

// One set-up step's words, the same wherever the chain is drawn (the Processes section and the
// module's page): its title, what the step is, and what stands while it is the current one.
struct GuardStepWords {
  std::string_view title;
  std::string_view detail;
  std::string_view detailWhileCurrent;
  std::string_view stateWhileCurrent;
};
GuardStepWords guardStepWords(GuardHealthStep step);

// One network the Wi-Fi guard trusts, from its stored identifier "kind|interface[@gateway]".
enum class NetworkKind { wifi, wired, other };
struct TrustedNetwork {
  std::string id;
  NetworkKind kind = NetworkKind::other;
  std::string interface;
  std::optional<std::string> gateway;

  // None for an identifier that names no kind or no network.
  static std::optional<TrustedNetwork> parse(std::string_view id);
  // The networks of the identifiers that name one, by gateway (or interface), numbers by value.
  static std::vector<TrustedNetwork> list(const std::set<std::string>& ids);
  bool operator==(const TrustedNetwork&) const = default;
};

// Compares texts as a file manager sorts names: runs of digits by their value, letters without
// regard to case. Negative, zero or positive.
int naturalCompare(std::string_view a, std::string_view b);

// What the module needs to work, shown under "Needs" in its detail.
std::string_view moduleNeeds(ModuleID id);

// The symbols a profile can take, in the order the picker shows them.
struct ProfileSymbolChoice {
  std::string_view symbol;
  std::string_view name;
};
const std::vector<ProfileSymbolChoice>& profileSymbolChoices();
// The symbol a new profile starts with.
inline constexpr std::string_view newProfileSymbol = "square.stack.3d.up";

// Ending an edit of a profile's name: the trimmed name to report, or none when the field is blank
// (it shows the stored name again) or holds the stored name.
std::optional<std::string> committedName(std::string_view typed, std::string_view stored);

}  // namespace corvane
