#pragma once
// What the Inspector's set-up offers and reads: the programs to offer as candidates, one line that
// names a program matcher, and a list of ports written and read as text. No state; the views hold
// their drafts and write the outcome into the Inspector's settings.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/AppMatcher.hpp"

namespace corvane::InspectorSetupLogic {

struct Candidate {
  // What the settings keep when the candidate is chosen; a list never holds two equal ones.
  AppMatcher matcher;
  // An observed program the matcher stands for, when there is one.
  std::optional<AppIdentity> identity;
  bool operator==(const Candidate&) const = default;
};

// The selection first, in its order, each with the first observed program it stands for; then
// each observed program whose own matcher (the one a rule would name it by) is not yet listed, in
// the order observed. Comparisons are case-sensitive.
std::vector<Candidate> candidates(std::span<const AppMatcher> selection, std::span<const AppIdentity> observed);

// "org.mozilla.firefox, team T", "org.mozilla.firefox", "/usr/bin/curl", "org.gnome.*", "any app".
std::string subtitle(const AppMatcher& matcher);

// Ports from text split at commas and white space; pieces that are no port from 1 to 65535
// (digits after an optional "+") and repeats are dropped, the first keeping its place.
std::vector<std::uint16_t> ports(std::string_view text);

// "443, 80"; the empty text for no ports.
std::string portsText(std::span<const std::uint16_t> ports);

}  // namespace corvane::InspectorSetupLogic
