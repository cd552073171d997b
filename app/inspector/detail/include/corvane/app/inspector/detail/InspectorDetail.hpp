#pragma once
// Which view the session detail shows for the selected session, and the empty state's texts.
// Pure; any thread may call it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane::InspectorDetail {

enum class Body : std::uint8_t {
  // Nothing selected, or the selection is no longer in the store.
  empty,
  // A raw TCP capture, whatever else the session holds.
  raw,
  // Relayed sealed (with its reason), or inspected or denied with no request head yet (no reason).
  sealed,
  // The request and response panes side by side.
  panes,
};

struct Choice {
  Body body = Body::empty;
  // For `sealed`: why it passed through encrypted; none for a connection that never spoke HTTP/1.
  std::optional<PassThroughReason> reason;
  bool operator==(const Choice&) const = default;
};

inline constexpr std::string_view emptyTitle = "Select a request";
inline constexpr std::string_view emptyDescription = "Headers, body, query and timing show here.";
// The symbol table has no document with an arrow; the magnifying glass over a page is the
// Inspector's own.
inline constexpr std::string_view emptySymbol = "doc.text.magnifyingglass";

Choice choose(const std::optional<InspectorSession>& session);

// Every symbol the detail and the HAR export show, for the check that each has its icon.
std::vector<std::string> symbols();

}  // namespace corvane::InspectorDetail
