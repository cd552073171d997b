#include <gtest/gtest.h>

#include <set>

#include "DesktopWords.hpp"
#include "corvane/app/modules/ModulePanelModels.hpp"

namespace corvane {
namespace {

Listener listener(std::string command, pid_t pid, std::string address, std::uint16_t port,
                  TransportProtocol proto = TransportProtocol::tcp) {
  return Listener{std::move(command), pid, std::move(address), port, proto, std::nullopt};
}

TEST(InboundPanel, FilterParsesOnlyItsExactNames) {
  EXPECT_EQ(parseInboundFilter("blocked"), InboundFilter::blocked);
  EXPECT_EQ(parseInboundFilter("reachable"), InboundFilter::reachable);
  EXPECT_EQ(parseInboundFilter("Listening"), std::nullopt);
  EXPECT_EQ(parseInboundFilter(""), std::nullopt);
}

TEST(InboundPanel, LoopbackAddresses) {
  for (const char* a : {"127.0.0.1", "127.0.0.53", "::1"}) EXPECT_TRUE(isLoopbackAddress(a)) << a;
  for (const char* a : {"0.0.0.0", "*", "::", "192.168.1.20", "::ffff:127.0.0.1"}) {
    EXPECT_FALSE(isLoopbackAddress(a)) << a;
  }
}

TEST(InboundPanel, ListenersOrderReachableThenPortThenTransport) {
  const auto udp53 = listener("systemd-resolved", 1, "0.0.0.0", 53, TransportProtocol::udp);
  const auto tcp53 = listener("systemd-resolved", 1, "0.0.0.0", 53, TransportProtocol::tcp);
  EXPECT_TRUE(listenerDisplayOrder(tcp53, udp53));
  EXPECT_FALSE(listenerDisplayOrder(udp53, tcp53));
  EXPECT_FALSE(listenerDisplayOrder(tcp53, tcp53));
  const auto reachable8080 = listener("python3", 2, "0.0.0.0", 8080);
  const auto loopback22 = listener("sshd", 3, "127.0.0.1", 22);
  EXPECT_TRUE(listenerDisplayOrder(reachable8080, loopback22));
  EXPECT_FALSE(listenerDisplayOrder(loopback22, reachable8080));
}

TEST(InboundPanel, GroupsByProgramReachableFirstThenNameThenPid) {
  const std::vector<Listener> sockets = {
      listener("cupsd", 40, "127.0.0.1", 631),  listener("spotify", 90, "0.0.0.0", 57621, TransportProtocol::udp),
      listener("Code", 12, "127.0.0.1", 3000),  listener("code", 7, "127.0.0.1", 3001),
      listener("spotify", 90, "0.0.0.0", 4070), listener("avahi-daemon", 5, "::", 5353, TransportProtocol::udp),
  };
  const auto groups = groupListeners(sockets);
  std::vector<std::string> ids;
  for (const auto& g : groups) ids.push_back(g.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"avahi-daemon|5", "spotify|90", "code|7", "Code|12", "cupsd|40"}));
  ASSERT_EQ(groups[1].listeners.size(), 2u);
  EXPECT_EQ(groups[1].listeners[0].port, 4070);
  EXPECT_TRUE(groups[1].hasReachableListener());
  EXPECT_FALSE(groups[4].hasReachableListener());
  EXPECT_FALSE(InboundGroup{}.hasReachableListener());
}

TEST(InboundPanel, RemainingTimeTexts) {
  using namespace std::chrono;
  const system_clock::time_point now{seconds(1'800'000'000)};
  const struct {
    long long seconds;
    const char* text;
  } cases[] = {{3725, "1h 2m"}, {3600, "1h 0m"}, {3599, "59m"}, {90, "1m"},
               {60, "1m"},      {59, "59s"},     {0, "0s"},     {-30, "0s"}};
  for (const auto& c : cases) EXPECT_EQ(remainingText(now + seconds(c.seconds), now), c.text) << c.seconds;
  EXPECT_EQ(remainingText(now + milliseconds(1999), now), "1s");
}

TEST(ProcessGuardPanel, HealthChainTable) {
  using S = GuardSetupStage;
  using C = GuardClientState;
  using H = GuardHealthStep;
  const struct {
    bool installed;
    S stage;
    std::optional<C> client;
    std::optional<H> current;
    bool stalled;
  } cases[] = {
      {false, S::active, C::running, H::install, false},
      {true, S::failed, C::running, std::nullopt, false},
      {true, S::activating, std::nullopt, H::install, false},
      {true, S::failed, std::nullopt, H::install, true},
      {true, S::needsApproval, C::starting, H::approve, false},
      {true, S::awaitingReboot, std::nullopt, H::approve, false},
      {true, S::active, std::nullopt, H::watching, false},
      {true, S::active, C::starting, H::watching, false},
      {true, S::active, C::needsFullDiskAccess, H::fullDiskAccess, false},
      {true, S::active, C::notEntitled, H::watching, true},
      {true, S::active, C::failed, H::watching, true},
  };
  for (const auto& c : cases) {
    const auto chain = GuardHealthChain::make(c.installed, c.stage, c.client);
    EXPECT_EQ(chain, (GuardHealthChain{c.current, c.stalled}))
        << c.installed << " " << static_cast<int>(c.stage) << " " << (c.client ? static_cast<int>(*c.client) : -1);
  }
}

TEST(ProcessGuardPanel, StepPositionsAroundTheCurrentStep) {
  const auto chain = GuardHealthChain::make(true, GuardSetupStage::active, GuardClientState::needsFullDiskAccess);
  EXPECT_EQ(chain.position(GuardHealthStep::install), GuardStepPosition::done);
  EXPECT_EQ(chain.position(GuardHealthStep::approve), GuardStepPosition::done);
  EXPECT_EQ(chain.position(GuardHealthStep::fullDiskAccess), GuardStepPosition::current);
  EXPECT_EQ(chain.position(GuardHealthStep::watching), GuardStepPosition::notYet);
  const GuardHealthChain allDone{};
  EXPECT_EQ(allDone.position(GuardHealthStep::watching), GuardStepPosition::done);
}

TEST(WifiGuardPanel, TrustedNetworkIdentifiers) {
  const auto home = TrustedNetwork::parse("wifi|wlp2s0@192.168.1.1");
  ASSERT_TRUE(home);
  EXPECT_EQ(*home, (TrustedNetwork{"wifi|wlp2s0@192.168.1.1", NetworkKind::wifi, "wlp2s0", "192.168.1.1"}));
  const auto desk = TrustedNetwork::parse("wired|enp3s0");
  ASSERT_TRUE(desk);
  EXPECT_EQ(desk->interface, "enp3s0");
  EXPECT_EQ(desk->gateway, std::nullopt);
  const auto trailing = TrustedNetwork::parse("wired|enp3s0@");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->gateway, std::nullopt);
  const auto twoAts = TrustedNetwork::parse("||other|tun0@10.8.0.1@x");
  ASSERT_TRUE(twoAts);
  EXPECT_EQ(twoAts->kind, NetworkKind::other);
  EXPECT_EQ(twoAts->gateway, "10.8.0.1@x");
  EXPECT_EQ(twoAts->id, "||other|tun0@10.8.0.1@x");
  for (const char* bad : {"cellular|wwan0", "wifi", "wifi|", "|wlp2s0", "Wifi|wlp2s0", ""}) {
    EXPECT_EQ(TrustedNetwork::parse(bad), std::nullopt) << bad;
  }
}

TEST(WifiGuardPanel, TrustedListSortsNumbersByValueAndDropsBadIdentifiers) {
  const std::set<std::string> ids = {"wifi|wlp2s0@10.0.0.10", "wifi|wlp2s0@10.0.0.9", "cellular|wwan0", "wired|enp3s0"};
  const auto networks = TrustedNetwork::list(ids);
  ASSERT_EQ(networks.size(), 3u);
  EXPECT_EQ(networks[0].gateway, "10.0.0.9");
  EXPECT_EQ(networks[1].gateway, "10.0.0.10");
  EXPECT_EQ(networks[2].interface, "enp3s0");
  EXPECT_LT(naturalCompare("file2", "File10"), 0);
  EXPECT_EQ(naturalCompare("eth007", "ETH7"), 0);
}

TEST(ModuleNeeds, EveryModuleSaysWhatItNeedsInThisDesktopsWords) {
  EXPECT_EQ(moduleNeeds(ModuleID::inspector), "The Corvane certificate trusted for HTTPS");
  EXPECT_EQ(moduleNeeds(ModuleID::inboundFirewall), "Nothing extra");
  for (ModuleID id : allModuleIDs) {
    const auto text = moduleNeeds(id);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(text.front())));
    EXPECT_FALSE(testing::namesAnotherSystem(std::string(text))) << text;
  }
}

TEST(ProfileSymbols, TwelveDistinctChoicesFromHomeToGeneric) {
  const auto& choices = profileSymbolChoices();
  ASSERT_EQ(choices.size(), 12u);
  EXPECT_EQ(choices.front().symbol, "house");
  EXPECT_EQ(choices[3].name, "Lockdown");
  EXPECT_EQ(choices.back().symbol, newProfileSymbol);
  std::set<std::string_view> symbols;
  for (const auto& c : choices) symbols.insert(c.symbol);
  EXPECT_EQ(symbols.size(), 12u);
}

TEST(ProfileRename, CommittedNameTrimsAndSkipsBlankOrUnchanged) {
  EXPECT_EQ(committedName("  Office  ", "Work"), "Office");
  EXPECT_EQ(committedName("\n Office\t", "Work"), "Office");
  EXPECT_EQ(committedName("   ", "Work"), std::nullopt);
  EXPECT_EQ(committedName("", "Work"), std::nullopt);
  EXPECT_EQ(committedName(" Work ", "Work"), std::nullopt);
}

}  // namespace
}  // namespace corvane
