// The Inspector set-up: candidates from the selection and the observed programs, matcher
// subtitles, and port lists read from and written to text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/app/inspector/data/InspectorSetupLogic.hpp"

namespace corvane {
namespace {

namespace S = InspectorSetupLogic;
using Ports = std::vector<std::uint16_t>;

AppIdentity program(std::optional<std::string> id, std::optional<std::string> team, std::string path) {
  return {std::move(id), std::move(team), std::move(path), std::nullopt};
}

TEST(InspectorSetupPorts, ReadFromText) {
  const std::pair<const char*, Ports> cases[] = {
      {"80,443 8080", {80, 443, 8080}},
      {"80\n443\t8080", {80, 443, 8080}},
      {"80\u2003443", {80, 443}},
      {"443,,443 ,80", {443, 80}},
      {"0 65536 -1 http 8080/tcp 22", {22}},
      {"+8080 0080 65535", {8080, 80, 65535}},
      {"++80 + 99999999999999999999", {}},
      {"", {}},
      {" \t\n, ", {}},
  };
  for (const auto& [text, ports] : cases) EXPECT_EQ(S::ports(text), ports) << text;
}

TEST(InspectorSetupPorts, WrittenAndReadBack) {
  EXPECT_EQ(S::portsText(Ports{}), "");
  EXPECT_EQ(S::portsText(Ports{443, 80}), "443, 80");
  const Ports withRepeats{8080, 0, 443, 8080};
  EXPECT_EQ(S::ports(S::portsText(withRepeats)), (Ports{8080, 443}));
}

TEST(InspectorSetupSubtitle, EachMatcherCase) {
  EXPECT_EQ(S::subtitle(AppMatcher::signedBy("org.mozilla.firefox", "MOZ")), "org.mozilla.firefox, team MOZ");
  EXPECT_EQ(S::subtitle(AppMatcher::signedBy("org.mozilla.firefox")), "org.mozilla.firefox");
  EXPECT_EQ(S::subtitle(AppMatcher::path("/usr/bin/curl")), "/usr/bin/curl");
  EXPECT_EQ(S::subtitle(AppMatcher::signedPrefix("org.gnome.")), "org.gnome.*");
  EXPECT_EQ(S::subtitle(AppMatcher::any()), "any app");
}

TEST(InspectorSetupCandidates, SelectionFirstThenNewlyObservedPrograms) {
  const AppIdentity firefox = program("org.mozilla.firefox", "MOZ", "/usr/lib/firefox/firefox");
  const AppIdentity firefox2 = program("org.mozilla.firefox", "MOZ", "/opt/firefox/firefox");
  const AppIdentity curl = program(std::nullopt, std::nullopt, "/usr/bin/curl");
  const AppIdentity gnome = program("org.gnome.Maps", std::nullopt, "/usr/bin/gnome-maps");
  struct Case {
    const char* name;
    std::vector<AppMatcher> selection;
    std::vector<AppIdentity> observed;
    std::vector<S::Candidate> expected;
  };
  const std::vector<Case> cases{
      {"unteamed selection, teamed program",
       {AppMatcher::signedBy("org.mozilla.firefox")},
       {firefox},
       {{AppMatcher::signedBy("org.mozilla.firefox"), firefox},
        {AppMatcher::signedBy("org.mozilla.firefox", "MOZ"), firefox}}},
      {"same matcher twice",
       {AppMatcher::path("/usr/bin/curl"), AppMatcher::path("/usr/bin/curl")},
       {},
       {{AppMatcher::path("/usr/bin/curl"), std::nullopt}}},
      {"any without programs", {AppMatcher::any()}, {}, {{AppMatcher::any(), std::nullopt}}},
      {"any takes the first",
       {AppMatcher::any()},
       {curl, firefox},
       {{AppMatcher::any(), curl},
        {AppMatcher::path("/usr/bin/curl"), curl},
        {AppMatcher::signedBy("org.mozilla.firefox", "MOZ"), firefox}}},
      {"unsigned program by its path, equal programs once",
       {},
       {curl, firefox, firefox2},
       {{AppMatcher::path("/usr/bin/curl"), curl}, {AppMatcher::signedBy("org.mozilla.firefox", "MOZ"), firefox}}},
      {"prefix never takes an unsigned program",
       {AppMatcher::signedPrefix("org.")},
       {curl, gnome},
       {{AppMatcher::signedPrefix("org."), gnome},
        {AppMatcher::path("/usr/bin/curl"), curl},
        {AppMatcher::signedBy("org.gnome.Maps"), gnome}}},
      {"teams and case must match",
       {AppMatcher::signedBy("org.mozilla.firefox", "OTHER"), AppMatcher::path("/USR/BIN/CURL")},
       {firefox, curl},
       {{AppMatcher::signedBy("org.mozilla.firefox", "OTHER"), std::nullopt},
        {AppMatcher::path("/USR/BIN/CURL"), std::nullopt},
        {AppMatcher::signedBy("org.mozilla.firefox", "MOZ"), firefox},
        {AppMatcher::path("/usr/bin/curl"), curl}}},
      {"selected matcher already names an observed program",
       {AppMatcher::path("/usr/bin/curl")},
       {curl},
       {{AppMatcher::path("/usr/bin/curl"), curl}}},
  };
  for (const Case& c : cases) EXPECT_EQ(S::candidates(c.selection, c.observed), c.expected) << c.name;
}

}  // namespace
}  // namespace corvane
