#pragma once
// What the detail says of a captured connection whose HTTP exchange cannot be shown: why in one
// line, the cause in a sentence, and the facts known without decryption (program, server,
// address, bytes each way, duration). Pure; any thread may call it.

#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/PassThroughReason.hpp"

namespace corvane::SealedDetail {

struct Fact {
  std::string label;
  std::string value;
  bool operator==(const Fact&) const = default;
};

struct Content {
  // A name of the symbol table.
  std::string symbol;
  std::string title;
  std::string explanation;
  // App, Server, Address, Sent, Received, Duration.
  std::vector<Fact> facts;
  // The session's failure, shown last; none without one.
  std::optional<std::string> failure;
  bool operator==(const Content&) const = default;
};

// The symbols the sealed detail shows, for the check that each has its icon.
std::vector<std::string> symbols();

// The sentence for a reason; none means the connection did not speak HTTP/1.
std::string explanation(const std::optional<PassThroughReason>& reason);

// "Sealed: pinning detected", or "Not HTTP" without a reason.
std::string title(const std::optional<PassThroughReason>& reason);

// The program as the set-up sheet writes a matcher: "org.mozilla.firefox, team T", else its path.
std::string appText(const AppIdentity& app);

// The server name, else the host name, else the address, then ":" and the port.
std::string serverText(const InspectorSession& session);

// The completed time when there is one; else "open" while connecting or open, "failed" once
// failed, and nothing once complete.
std::string durationText(const InspectorSession& session);

Content content(const InspectorSession& session, const std::optional<PassThroughReason>& reason);

}  // namespace corvane::SealedDetail
