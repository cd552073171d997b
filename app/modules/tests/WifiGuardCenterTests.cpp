// The Wi-Fi guard: network identities and labels, plain-HTTP offenders, the trusted networks'
// file, and the centre's stance on the filter's default verdict with its one warning per network.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "../../filtercontrol/tests/RecordingRulesLink.hpp"
#include "QtTestSupport.hpp"
#include "RecordingNotifier.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/WifiGuardCenter.hpp"
#include "corvane/app/modules/WifiGuardDetailModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using Gateways = std::vector<std::string>;

struct IdentityCase {
  NetworkKind kind;
  const char* interface;
  Gateways gateways;
  const char* signature;
  const char* label;
};

TEST(WifiGuardModel, IdentitiesTakeTheFirstIPv4GatewayAndLabelTheirKind) {
  const IdentityCase cases[] = {
      {NetworkKind::wifi, "wlp2s0", {"10.1.0.1"}, "wlp2s0@10.1.0.1", "Wi-Fi via 10.1.0.1"},
      {NetworkKind::wifi, "wlp2s0", {"fe80::1", "10.1.0.1"}, "wlp2s0@10.1.0.1", "Wi-Fi via 10.1.0.1"},
      {NetworkKind::wifi, "wlp2s0", {"fe80::1", "2001:db8::1"}, "wlp2s0@fe80::1", "Wi-Fi via fe80::1"},
      {NetworkKind::wifi, "wlp2s0", {}, "wlp2s0", "Wi-Fi network"},
      {NetworkKind::wired, "enp3s0", {}, "enp3s0", "Wired network"},
      {NetworkKind::wired, "enp3s0", {"192.168.7.1"}, "enp3s0@192.168.7.1", "Wired via 192.168.7.1"},
      {NetworkKind::other, "wwan0", {"100.64.0.1"}, "wwan0@100.64.0.1", "Network"},
      {NetworkKind::wifi, "", {"10.1.0.1"}, "@10.1.0.1", "Wi-Fi via 10.1.0.1"},
  };
  for (const IdentityCase& c : cases) {
    const NetworkIdentity identity = NetworkIdentity::from(c.kind, c.interface, c.gateways);
    EXPECT_EQ(identity.signature, c.signature) << c.signature;
    EXPECT_EQ(identity.label, c.label) << c.signature;
    EXPECT_EQ(identity.kind, c.kind);
  }
  EXPECT_EQ(NetworkIdentity::from(NetworkKind::wifi, "wlan0", {"10.0.0.1"}).id(), "wifi|wlan0@10.0.0.1");
  EXPECT_EQ(NetworkIdentity::from(NetworkKind::other, "ppp0", {}).id(), "other|ppp0");
  // Two networks on one interface behind the same router address are one network.
  EXPECT_EQ(NetworkIdentity::from(NetworkKind::wifi, "wlan0", {"192.168.1.1"}),
            NetworkIdentity::from(NetworkKind::wifi, "wlan0", {"192.168.1.1"}));
}

FlowEvent event(const char* path, const char* address, std::uint16_t port, Verdict verdict, Date date,
                std::optional<std::string> host = std::nullopt, FlowDirection direction = FlowDirection::outbound) {
  FlowEvent e;
  e.id = Uuid::random();
  e.date = date;
  e.app = AppIdentity{std::nullopt, std::nullopt, path, std::nullopt};
  e.remote = {address, port, std::move(host)};
  e.direction = direction;
  e.verdict = verdict;
  return e;
}

TEST(WifiGuardModel, OffendersArePlainHTTPSendersGroupedByProgramAndHostNewestFirst) {
  const Date t{800'000'000};
  const std::vector<FlowEvent> events = {
      event("/usr/bin/curl", "93.184.216.34", 80, Verdict::allow, t, std::string("example.com")),
      event("/usr/bin/curl", "93.184.216.34", 80, Verdict::ask, t + 30, std::string("example.com")),
      event("/usr/bin/curl", "93.184.216.34", 80, Verdict::allow, t + 10, std::string("example.com")),
      event("/usr/bin/curl", "93.184.216.34", 8080, Verdict::allow, t + 90),
      event("/usr/bin/curl", "93.184.216.34", 80, Verdict::allow, t + 90, std::nullopt, FlowDirection::inbound),
      event("/usr/bin/wget", "198.51.100.4", 80, Verdict::deny, t + 90),
      event("/usr/lib/firefox/firefox", "198.51.100.4", 80, Verdict::allow, t + 60, std::string("")),
      event("/opt/Tool.app", "203.0.113.5", 80, Verdict::allow, t + 5),
  };
  const std::vector<UnencryptedFlow> offenders = UnencryptedFlow::offenders(events);
  ASSERT_EQ(offenders.size(), 3u);
  EXPECT_EQ(offenders[0], (UnencryptedFlow{"firefox", "198.51.100.4", 1, t + 60})) << "an empty name: the address";
  EXPECT_EQ(offenders[1], (UnencryptedFlow{"curl", "example.com", 3, t + 30}));
  EXPECT_EQ(offenders[2], (UnencryptedFlow{"Tool", "203.0.113.5", 1, t + 5}));
  EXPECT_EQ(offenders[1].id(), "curl|example.com");
  EXPECT_TRUE(UnencryptedFlow::offenders({}).empty());
}

TEST(WifiGuardModel, TheTrustedNetworksFileKeepsItsIdsAndSetsAsideWhatItCannotRead) {
  testing::TempFolder folder;
  const auto clock = std::make_shared<ManualClock>(Date{760'000'000});
  WifiGuardStore store(folder / "group" / "wifi-guard.json", clock);
  EXPECT_TRUE(store.load().trusted.empty()) << "missing";
  ASSERT_TRUE(store.save({{"wifi|wlan0@192.168.1.1", "wifi|wlan0@10.0.0.1"}}));
  EXPECT_EQ(store.load().trusted, (std::set<std::string>{"wifi|wlan0@10.0.0.1", "wifi|wlan0@192.168.1.1"}));
  std::ifstream written(folder / "group" / "wifi-guard.json");
  const std::string text((std::istreambuf_iterator<char>(written)), {});
  EXPECT_EQ(text, R"({"trusted":["wifi|wlan0@10.0.0.1","wifi|wlan0@192.168.1.1"]})");

  for (const char* bad : {"{}", "not json", R"({"trusted": [3]})"}) {
    std::ofstream(folder / "group" / "wifi-guard.json") << bad;
    WifiGuardStore reader(folder / "group" / "wifi-guard.json", clock);
    EXPECT_TRUE(reader.load().trusted.empty()) << bad;
    EXPECT_FALSE(std::filesystem::exists(folder / "group" / "wifi-guard.json")) << bad << ": set aside, not lost";
    ASSERT_TRUE(reader.save({{"wifi|wlan0"}}));
    EXPECT_EQ(reader.load().trusted, std::set<std::string>{"wifi|wlan0"});
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "group")) ++files;
  EXPECT_EQ(files, 4u) << "the file and the three set aside";
}

CurrentNetwork wifi(const char* gateway, std::optional<WiFiSecurity> security = WiFiSecurity::wpa2) {
  return {NetworkIdentity::from(NetworkKind::wifi, "wlp2s0", {gateway}), security};
}
CurrentNetwork wired() { return {NetworkIdentity::from(NetworkKind::wired, "enp3s0", {"192.168.7.1"}), std::nullopt}; }

class WifiGuardCentre : public ::testing::Test {
 protected:
  WifiGuardCentre() {
    rules.setLink(link);
    reportDefault(Verdict::allow);
    centre.setNotifier(notifier);
  }
  void reportDefault(Verdict verdict) {
    FilterSettings settings = rules.settings();
    settings.defaultVerdict = verdict;
    rules.receiveSettings(settings);
  }
  Verdict filterDefault() const { return rules.settings().defaultVerdict; }
  std::size_t sent() const { return link->settings.size(); }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  RulesClient rules{scheduler, clock, defaults};
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
  std::shared_ptr<testing::RecordingNotifier> notifier = std::make_shared<testing::RecordingNotifier>();
  std::vector<FlowEvent> events;
  WifiGuardCenter centre{
      {&rules.filterSettings(), [this] { return events; }, WifiGuardStore(folder / "wifi-guard.json", clock), {}}};
};

TEST_F(WifiGuardCentre, AnUntrustedWifiNetworkHoldsAllowAtAskAndLeavingGivesItBack) {
  centre.setActive(true);
  centre.apply(wifi("10.1.0.1", WiFiSecurity::open));
  EXPECT_TRUE(centre.isGuarding());
  EXPECT_EQ(filterDefault(), Verdict::ask);
  ASSERT_TRUE(centre.stance());
  EXPECT_EQ(centre.stance()->savedDefaultVerdict, Verdict::allow);
  EXPECT_EQ(centre.currentSecurity(), WiFiSecurity::open);
  // Another untrusted network straight after keeps the stance.
  centre.apply(wifi("10.2.0.1"));
  EXPECT_EQ(centre.stance()->savedDefaultVerdict, Verdict::allow);
  const std::size_t before = sent();
  centre.apply(wired());
  EXPECT_EQ(filterDefault(), Verdict::allow);
  EXPECT_FALSE(centre.stance());
  EXPECT_EQ(sent(), before + 1);
  EXPECT_FALSE(centre.currentSecurity()) << "a wired network has no Wi-Fi security";
  // Losing the network ends guarding too, and the same network again tightens again.
  centre.apply(wifi("10.1.0.1"));
  EXPECT_EQ(filterDefault(), Verdict::ask);
  centre.apply(std::nullopt);
  EXPECT_EQ(filterDefault(), Verdict::allow);
  EXPECT_FALSE(centre.currentNetwork());
}

TEST_F(WifiGuardCentre, TheStanceTableOfSavedAndCurrentVerdicts) {
  struct Case {
    const char* what;
    Verdict before;                     // the filter's default on joining
    std::optional<Verdict> userChange;  // the user's change while guarding
    Verdict whileGuarding;
    Verdict afterLeaving;
    std::size_t sends;
  };
  const Case cases[] = {
      {"allow is tightened and given back", Verdict::allow, std::nullopt, Verdict::ask, Verdict::allow, 2},
      {"deny stays, nothing sent", Verdict::deny, std::nullopt, Verdict::deny, Verdict::deny, 0},
      {"ask stays, nothing sent", Verdict::ask, std::nullopt, Verdict::ask, Verdict::ask, 0},
      {"the user's deny while guarding gives way to the saved allow", Verdict::allow, Verdict::deny, Verdict::deny,
       Verdict::allow, 3},
  };
  for (const Case& c : cases) {
    centre.setActive(false);
    reportDefault(c.before);
    const std::size_t start = sent();
    centre.setActive(true);
    centre.apply(wifi("10.1.0.1"));
    if (c.userChange) {
      FilterSettings changed = rules.settings();
      changed.defaultVerdict = *c.userChange;
      rules.filterSettings().updateSettings(changed);
      centre.apply(wifi("10.1.0.1"));
    }
    EXPECT_EQ(filterDefault(), c.whileGuarding) << c.what;
    centre.apply(wired());
    EXPECT_EQ(filterDefault(), c.afterLeaving) << c.what;
    EXPECT_EQ(sent() - start, c.sends) << c.what;
  }
}

TEST_F(WifiGuardCentre, TrustingGivesTheVerdictBackAtOnceAndIsKeptInTheFile) {
  centre.setActive(true);
  centre.apply(wifi("10.1.0.1"));
  ASSERT_EQ(filterDefault(), Verdict::ask);
  centre.setCurrentTrusted(true);
  EXPECT_FALSE(centre.isGuarding());
  EXPECT_EQ(filterDefault(), Verdict::allow);
  EXPECT_EQ(WifiGuardStore(folder / "wifi-guard.json", clock).load().trusted,
            std::set<std::string>{"wifi|wlp2s0@10.1.0.1"});
  centre.setCurrentTrusted(false);
  EXPECT_EQ(filterDefault(), Verdict::ask);
  centre.setCurrentTrusted(true);
  centre.untrust("wifi|wlp2s0@10.1.0.1");
  EXPECT_EQ(filterDefault(), Verdict::ask) << "untrusting the current network by id tightens again";

  // A wired network, no network, or an id not held: nothing changes, nothing is saved.
  const auto untouched = std::filesystem::last_write_time(folder / "wifi-guard.json");
  const std::size_t before = sent();
  centre.apply(wired());
  centre.setCurrentTrusted(true);
  centre.apply(std::nullopt);
  centre.setCurrentTrusted(true);
  centre.untrust("wifi|wlan9@10.9.9.9");
  EXPECT_TRUE(centre.trusted().empty());
  EXPECT_EQ(std::filesystem::last_write_time(folder / "wifi-guard.json"), untouched);
  EXPECT_EQ(sent(), before + 1) << "only leaving the Wi-Fi network sent the verdict back";
}

TEST_F(WifiGuardCentre, SwitchingOffWhileGuardingGivesTheVerdictBackAndIgnoresLateReadings) {
  centre.setActive(true);
  centre.setActive(true);
  centre.apply(wifi("10.1.0.1"));
  centre.setActive(false);
  EXPECT_EQ(filterDefault(), Verdict::allow);
  EXPECT_FALSE(centre.stance());
  EXPECT_FALSE(centre.currentNetwork());
  centre.apply(wifi("10.1.0.1"));
  EXPECT_FALSE(centre.currentNetwork()) << "a reading after off changes nothing";
  EXPECT_EQ(filterDefault(), Verdict::allow);
}

TEST_F(WifiGuardCentre, BeforeTheFilterHasToldItsSettingsNothingIsSent) {
  RulesClient fresh{scheduler, clock, defaults};
  auto freshLink = std::make_shared<testing::RecordingRulesLink>();
  fresh.setLink(freshLink);
  WifiGuardCenter waiting({&fresh.filterSettings(), {}, std::nullopt, {}});
  waiting.setActive(true);
  waiting.apply(wifi("10.1.0.1"));
  EXPECT_TRUE(freshLink->settings.empty());
  EXPECT_FALSE(waiting.stance());
  FilterSettings reported;
  reported.defaultVerdict = Verdict::allow;
  fresh.receiveSettings(reported);
  EXPECT_EQ(fresh.settings().defaultVerdict, Verdict::ask) << "the filter's own allow, tightened once it is known";
  ASSERT_TRUE(waiting.stance());
  EXPECT_EQ(waiting.stance()->savedDefaultVerdict, Verdict::allow);
}

TEST_F(WifiGuardCentre, PlainHTTPOnAnUntrustedNetworkIsWarnedAboutOncePerNetwork) {
  centre.setActive(true);
  centre.apply(wifi("10.1.0.1", WiFiSecurity::open));
  EXPECT_TRUE(notifier->posted.empty()) << "no plain HTTP yet";
  // A flow from before the join counts, found by the next check.
  events.push_back(event("/usr/bin/curl", "93.184.216.34", 80, Verdict::allow, Date{760'000'000}));
  centre.recheck();
  ASSERT_EQ(notifier->posted.size(), 1u);
  const DesktopNotification& notice = notifier->posted[0];
  EXPECT_EQ(notice.identifier, QStringLiteral("wifiguard.wifi|wlp2s0@10.1.0.1"));
  EXPECT_EQ(notice.thread, QStringLiteral("corvane.wifiguard"));
  EXPECT_EQ(notice.title, QStringLiteral("Unencrypted traffic on untrusted Wi-Fi"));
  EXPECT_EQ(notice.body,
            QStringLiteral("An app on this computer is sending plain HTTP traffic over Wi-Fi via 10.1.0.1, "
                           "an open network with no password. Anyone on this network can read it."));
  centre.recheck();
  centre.apply(wifi("10.1.0.1", WiFiSecurity::open));
  EXPECT_EQ(notifier->posted.size(), 1u);
  // A second network gets its own; the first again gets none; a trusted one none at all.
  centre.apply(wifi("10.2.0.1"));
  ASSERT_EQ(notifier->posted.size(), 2u);
  EXPECT_EQ(notifier->posted[1].body, QStringLiteral("An app on this computer is sending plain HTTP traffic over Wi-Fi "
                                                     "via 10.2.0.1. Anyone on this network can read it."));
  centre.apply(wifi("10.1.0.1"));
  centre.apply(wifi("10.3.0.1"));
  centre.setCurrentTrusted(true);
  EXPECT_EQ(notifier->posted.size(), 3u);
  centre.apply(wifi("10.4.0.1"));
  centre.setCurrentTrusted(true);
  centre.recheck();
  EXPECT_EQ(notifier->posted.size(), 4u);
  // Switched off and on, the warnings start afresh.
  centre.setActive(false);
  centre.setActive(true);
  centre.apply(wifi("10.1.0.1"));
  EXPECT_EQ(notifier->posted.size(), 5u);
}

TEST_F(WifiGuardCentre, WithNotificationsDeniedTheNetworkIsMarkedAndTheBannerShows) {
  notifier->status = NotificationAuthorization::denied;
  events.push_back(event("/usr/bin/curl", "93.184.216.34", 80, Verdict::allow, Date{760'000'000}));
  centre.setActive(true);
  EXPECT_TRUE(centre.notificationsBlocked());
  centre.apply(wifi("10.1.0.1"));
  EXPECT_TRUE(notifier->posted.empty());
  notifier->status = NotificationAuthorization::authorized;
  Q_EMIT notifier->authorizationMayHaveChanged();
  EXPECT_FALSE(centre.notificationsBlocked());
  centre.recheck();
  EXPECT_TRUE(notifier->posted.empty()) << "already marked in this activation";
  // Undetermined: asked once on switching on; a refusal counts as denied.
  notifier->status = NotificationAuthorization::notDetermined;
  notifier->grants = false;
  centre.setActive(false);
  centre.setActive(true);
  EXPECT_EQ(notifier->requests, 1);
  EXPECT_TRUE(centre.notificationsBlocked());
  centre.setActive(false);
  EXPECT_TRUE(centre.notificationsBlocked()) << "switching off keeps it until the next check";
  centre.refreshAuthorization();
  EXPECT_FALSE(centre.notificationsBlocked());
}

// Giving the saved allow back is a change the filter may refuse (a password declined) or leave
// unanswered: whatever ended the guarding, everything stays as it was until the filter takes it,
// the panel says why, and nothing is sent again until the network, the trust or the switch changes.
TEST_F(WifiGuardCentre, AGiveBackTheFilterDoesNotTakeKeepsTheSavedVerdictAndThePanelSaysSo) {
  struct Case {
    const char* what;
    std::function<void(WifiGuardCenter&)> end;
    const char* notice;
  };
  const Case cases[] = {
      {"leaving for a wired network", [](WifiGuardCenter& c) { c.apply(wired()); },
       "The default stays Ask: giving your usual Allow back did not go through, so the guard still holds it. "
       "The filter refused the change."},
      {"losing the network", [](WifiGuardCenter& c) { c.apply(std::nullopt); },
       "The default stays Ask: giving your usual Allow back did not go through, so the guard still holds it. "
       "The filter refused the change."},
      {"Trust This Network", [](WifiGuardCenter& c) { c.setCurrentTrusted(true); },
       "This network stays untrusted: trusting it gives Allow back, which did not go through. "
       "The filter refused the change."},
      {"switching the guard off", [](WifiGuardCenter& c) { c.setActive(false); },
       "The default stays Ask: giving your usual Allow back did not go through, so the guard still holds it. "
       "The filter refused the change."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link->settingsRefusal.reset();
    centre.setActive(false);
    reportDefault(Verdict::allow);
    centre.setActive(true);
    centre.apply(wifi("10.1.0.1"));
    ASSERT_EQ(filterDefault(), Verdict::ask);
    link->settingsRefusal = "The filter refused the change.";
    const std::size_t before = sent();
    c.end(centre);
    ASSERT_EQ(sent(), before + 1) << "the saved allow was sent";
    EXPECT_EQ(link->settings.back().defaultVerdict, Verdict::allow);
    // The filter's own settings come back after the refusal: still ask.
    reportDefault(Verdict::ask);
    ASSERT_TRUE(centre.stance()) << "the saved verdict was let go of before the filter took it";
    EXPECT_EQ(centre.stance()->savedDefaultVerdict, Verdict::allow);
    EXPECT_EQ(filterDefault(), Verdict::ask);
    EXPECT_TRUE(centre.trusted().empty()) << "a network trusted though its verdict was not given back";
    EXPECT_FALSE(std::filesystem::exists(folder / "wifi-guard.json")) << "the trust was saved";
    EXPECT_EQ(centre.keptNotice(), std::optional<std::string>(c.notice));
    EXPECT_EQ(WifiGuardPanelLook::of(WifiGuardSnapshot::of(centre)).notice, std::optional<std::string>(c.notice));
    // The filter reporting again sends nothing more: a refusal is not asked again unprompted.
    reportDefault(Verdict::ask);
    EXPECT_EQ(sent(), before + 1);
  }
  // Something the user sees changes (here the network), and the give-back is tried again.
  link->settingsRefusal.reset();
  centre.setActive(true);
  centre.apply(wired());
  EXPECT_EQ(filterDefault(), Verdict::allow);
  EXPECT_FALSE(centre.stance());
  EXPECT_FALSE(centre.keptNotice());
  EXPECT_FALSE(WifiGuardPanelLook::of(WifiGuardSnapshot::of(centre)).notice);
}

TEST_F(WifiGuardCentre, WhileTheFilterWeighsAGiveBackTheSavedVerdictStaysAndNothingMoreIsSent) {
  centre.setActive(true);
  centre.apply(wifi("10.1.0.1"));
  link->holdsSettingsAnswers = true;
  const std::size_t before = sent();
  centre.apply(wired());
  centre.apply(std::nullopt);
  centre.setCurrentTrusted(true);
  EXPECT_EQ(sent(), before + 1) << "one give-back at a time";
  ASSERT_TRUE(centre.stance());
  EXPECT_TRUE(centre.isGivingBack());
  // The dialog was left unanswered: the filter's link gives up with its sentence.
  ASSERT_EQ(link->heldSettingsAnswers.size(), 1u);
  link->heldSettingsAnswers.front()(std::string("The filter did not answer, so the change may not have been applied."));
  reportDefault(Verdict::ask);
  ASSERT_TRUE(centre.stance());
  EXPECT_EQ(centre.stance()->savedDefaultVerdict, Verdict::allow);
  EXPECT_FALSE(centre.isGivingBack());
  ASSERT_TRUE(centre.keptNotice());
  EXPECT_TRUE(centre.keptNotice()->ends_with("The filter did not answer, so the change may not have been applied."));
  // Taken after all (the owner answered late): the filter reports allow, and the stance ends.
  reportDefault(Verdict::allow);
  EXPECT_FALSE(centre.stance());
  EXPECT_FALSE(centre.keptNotice());
}

// Trust given back while the filter still weighs it, and taken away again before its answer: the
// late answer trusts nothing, and the guard holds ask again on the network it still guards.
TEST_F(WifiGuardCentre, UntrustingWhileTheFilterWeighsTheTrustKeepsTheNetworkGuarded) {
  for (const bool byID : {false, true}) {
    SCOPED_TRACE(byID ? "untrusted by id" : "untrusted as the current network");
    centre.setActive(true);
    centre.apply(wifi("10.1.0.1"));
    ASSERT_EQ(filterDefault(), Verdict::ask);
    link->holdsSettingsAnswers = true;
    centre.setCurrentTrusted(true);
    ASSERT_TRUE(centre.isGivingBack());
    if (byID) {
      centre.untrust("wifi|wlp2s0@10.1.0.1");
    } else {
      centre.setCurrentTrusted(false);
    }
    ASSERT_EQ(link->heldSettingsAnswers.size(), 1u);
    link->holdsSettingsAnswers = false;
    const RulesLink::SettingsAnswer answer = std::move(link->heldSettingsAnswers.front());
    link->heldSettingsAnswers.clear();
    answer(std::nullopt);
    EXPECT_TRUE(centre.trusted().empty()) << "the late answer trusts nothing";
    EXPECT_TRUE(WifiGuardStore(folder / "wifi-guard.json", clock).load().trusted.empty());
    EXPECT_TRUE(centre.isGuarding());
    EXPECT_EQ(filterDefault(), Verdict::ask) << "the guard holds ask again";
    centre.setActive(false);
    ASSERT_EQ(filterDefault(), Verdict::allow);
  }
}

}  // namespace
}  // namespace corvane
