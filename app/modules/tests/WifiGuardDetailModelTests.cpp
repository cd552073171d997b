// The Wi-Fi guard panel's look from a snapshot: the network row by link, the stance line, the
// offenders block, the banner and the trusted list, table by table.

#include <gtest/gtest.h>

#include "corvane/app/modules/WifiGuardDetailModel.hpp"

namespace corvane {
namespace {

using Link = WifiGuardSnapshot::Link;

WifiGuardSnapshot on(Link link, const char* id) {
  WifiGuardSnapshot s;
  s.link = link;
  s.currentID = id;
  s.network = TrustedNetwork::parse(id);
  return s;
}

TEST(WifiGuardPanelLook, TheNetworkRowByLink) {
  struct Case {
    WifiGuardSnapshot snapshot;
    const char* symbol;
    Tone tone;
    NetworkTitle title;
    const char* status;
    std::optional<std::string> button;
    bool edge;
  };
  const Case cases[] = {
      {WifiGuardSnapshot{},
       "wifi.slash",
       Tone::Secondary,
       {"No network", ""},
       "Not connected to a network.",
       std::nullopt,
       false},
      {on(Link::wired, "wired|enp3s0@192.168.7.1"),
       "network",
       Tone::Accent,
       {"Wired, gateway ", "192.168.7.1"},
       "Wired, trusted by default.",
       std::nullopt,
       false},
      {on(Link::wired, "other|wwan0"),
       "network",
       Tone::Accent,
       {"Network on ", "wwan0"},
       "Wired, trusted by default.",
       std::nullopt,
       false},
      {on(Link::untrusted, "wifi|wlp2s0@10.1.0.1"),
       "wifi",
       Tone::Amber,
       {"Wi-Fi, gateway ", "10.1.0.1"},
       "Untrusted; guard is on.",
       "Trust This Network",
       true},
      {on(Link::trusted, "wifi|wlp2s0"), "wifi", Tone::Accent, {"Wi-Fi on ", "wlp2s0"}, "Trusted.", "Untrust", false},
      // An id that does not split still gets its link.
      {on(Link::untrusted, "wifi|"),
       "wifi",
       Tone::Amber,
       {"Network", ""},
       "Untrusted; guard is on.",
       "Trust This Network",
       true},
  };
  for (const Case& c : cases) {
    const WifiGuardPanelLook look = WifiGuardPanelLook::of(c.snapshot);
    EXPECT_EQ(look.symbol, c.symbol) << c.status;
    EXPECT_EQ(look.symbolTone, c.tone) << c.status;
    EXPECT_EQ(look.title, c.title) << c.status;
    EXPECT_EQ(look.status, c.status);
    EXPECT_EQ(look.button, c.button) << c.status;
    EXPECT_EQ(look.amberEdge, c.edge) << c.status;
    EXPECT_EQ(look.untrusted, c.snapshot.link == Link::untrusted) << c.status;
    EXPECT_EQ(look.idle.has_value(), c.snapshot.link == Link::trusted) << c.status;
  }
}

TEST(WifiGuardPanelLook, TheStanceLine) {
  struct Case {
    const char* what;
    bool guarding;
    Verdict current;
    std::optional<Verdict> usual;
    std::optional<std::string> tag;
    Tone tagTone;
    const char* text;
  };
  const Case cases[] = {
      {"allow saved, ask now", true, Verdict::ask, Verdict::allow, "Default ask", Tone::AmberMark,
       "tightened while on this network. Your usual default is Allow and comes back when you leave."},
      {"deny saved and in force", true, Verdict::deny, Verdict::deny, "Default block", Tone::Red,
       "tightened while on this network."},
      {"no stance", false, Verdict::ask, std::nullopt, std::nullopt, Tone::AmberMark,
       "Stance unchanged; the default is already ask."},
  };
  for (const Case& c : cases) {
    WifiGuardSnapshot s = on(Link::untrusted, "wifi|wlp2s0@10.1.0.1");
    s.guarding = c.guarding;
    s.currentDefault = c.current;
    s.usualDefault = c.usual;
    const WifiGuardPanelLook look = WifiGuardPanelLook::of(s);
    EXPECT_EQ(look.stanceTag, c.tag) << c.what;
    if (c.tag) {
      EXPECT_EQ(look.stanceTagTone, c.tagTone) << c.what;
    }
    EXPECT_EQ(look.stanceText, c.text) << c.what;
  }
}

TEST(WifiGuardPanelLook, OffendersHeadingCountsProgramsAndTheGridShowsEight) {
  WifiGuardSnapshot s = on(Link::untrusted, "wifi|wlp2s0@10.1.0.1");
  EXPECT_FALSE(WifiGuardPanelLook::of(s).offendersHeading) << "none: the no-traffic line";
  const char* apps[] = {"curl", "wget", "apt"};
  for (int i = 0; i < 12; ++i) {
    s.offenders.push_back({apps[i % 3], "host" + std::to_string(i) + ".example", i + 1, Date{800'000'000.0 - i}});
  }
  WifiGuardPanelLook look = WifiGuardPanelLook::of(s);
  EXPECT_EQ(look.offendersHeading, "3 apps sending plain HTTP");
  ASSERT_EQ(look.offenders.size(), 8u);
  EXPECT_EQ(look.offenders[0], (OffenderRow{"curl|host0.example", "curl", "host0.example", "1"}));
  s.offenders.resize(1);
  EXPECT_EQ(WifiGuardPanelLook::of(s).offendersHeading, "1 app sending plain HTTP");
  // Only an untrusted network shows the block.
  s.link = Link::trusted;
  look = WifiGuardPanelLook::of(s);
  EXPECT_FALSE(look.offendersHeading);
  EXPECT_TRUE(look.offenders.empty());
}

TEST(WifiGuardPanelLook, SecurityBannerAndTheTrustedList) {
  WifiGuardSnapshot s = on(Link::untrusted, "wifi|wlp2s0@10.1.0.1");
  s.security = WiFiSecurity::open;
  WifiGuardPanelLook look = WifiGuardPanelLook::of(s);
  EXPECT_EQ(look.security, "Security: Open, no password. Anyone nearby can read what is not encrypted.");
  EXPECT_EQ(look.securityTone, Tone::Amber);
  s.security = WiFiSecurity::wpa2;
  EXPECT_EQ(WifiGuardPanelLook::of(s).security, "Security: WPA2 Personal.");
  EXPECT_EQ(WifiGuardPanelLook::of(s).securityTone, Tone::Secondary);
  s.security.reset();
  EXPECT_FALSE(WifiGuardPanelLook::of(s).security) << "unknown: not shown";
  EXPECT_FALSE(WifiGuardPanelLook::of(s).banner);
  s.notificationsBlocked = true;
  EXPECT_TRUE(WifiGuardPanelLook::of(s).banner);

  s.trusted = TrustedNetwork::list({"wifi|wlp2s0@10.1.0.1", "wired|eth10", "wired|eth9", "wifi|wlan0@10.0.0.9"});
  look = WifiGuardPanelLook::of(s);
  ASSERT_EQ(look.trusted.size(), 4u);
  EXPECT_EQ(
      look.trusted[0],
      (TrustedNetworkRow{"wifi|wlan0@10.0.0.9", "wifi", {"Wi-Fi, gateway ", "10.0.0.9"}, false, "Untrust 10.0.0.9"}));
  EXPECT_EQ(look.trusted[1].id, "wifi|wlp2s0@10.1.0.1");
  EXPECT_TRUE(look.trusted[1].current);
  EXPECT_EQ(look.trusted[2], (TrustedNetworkRow{"wired|eth9", "network", {"Wired on ", "eth9"}, false, "Untrust eth9"}))
      << "interface 9 before 10";
  EXPECT_EQ(look.trusted[3].id, "wired|eth10");
}

}  // namespace
}  // namespace corvane
