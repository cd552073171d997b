// What the inbound firewall's views say, by tables.

#include <gtest/gtest.h>

#include "corvane/app/inbound/InboundTexts.hpp"

namespace corvane {
namespace {

using enum TransportProtocol;
constexpr Date now{790'000'000};

TEST(InboundTexts, ThePagesTitleAndSubtitle) {
  const struct {
    std::size_t blocks, listeners, exposed;
    const char* title;
    const char* subtitle;
  } cases[] = {
      {0, 0, 0, "0 ports blocked", "No listeners seen yet."},
      {1, 1, 0, "1 port blocked, 1 listener", "0 accept connections from the network, 1 only from this computer."},
      {2, 3, 1, "2 ports blocked, 3 listeners", "1 accept connections from the network, 2 only from this computer."},
      {12, 1000, 1000, "12 ports blocked, 1000 listeners",
       "1000 accept connections from the network, 0 only from this computer."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inboundDetailTitle(c.blocks, c.listeners), c.title);
    EXPECT_EQ(inboundDetailSubtitle(c.listeners, c.exposed), c.subtitle);
  }
  const std::vector<Listener> listeners = {
      {"a", 1, "127.0.0.1", 1, tcp, {}}, {"a", 1, "127.1.2.3", 2, tcp, {}}, {"a", 1, "::1", 3, udp, {}},
      {"a", 1, "*", 4, tcp, {}},         {"a", 1, "10.0.0.5", 5, tcp, {}},  {"a", 1, "::ffff:127.0.0.1", 6, tcp, {}},
  };
  EXPECT_EQ(exposedCount(listeners), 3u);
}

TEST(InboundTexts, CountsTagsAndEndpoints) {
  EXPECT_EQ(listenerCountText(0), "");
  EXPECT_EQ(listenerCountText(1), "1 listener");
  EXPECT_EQ(listenerCountText(3), "3 listeners");
  EXPECT_EQ(portCountText(1), "1 port");
  EXPECT_EQ(portCountText(2), "2 ports");
  EXPECT_EQ(protocolTag(tcp), "TCP");
  EXPECT_EQ(protocolTag(udp), "UDP");
  EXPECT_EQ(protocolTag(other), "OTHER");
  EXPECT_EQ(endpointText({"cupsd", 9, "::1", 631, tcp, {}}), "::1:631");
  EXPECT_EQ(endpointText({"sshd", 9, "*", 22, tcp, {}}), "*:22");
}

TEST(InboundTexts, StatusOfASocket) {
  using Entry = InboundBlockList::Entry;
  const struct {
    const char* name;
    std::optional<Entry> block;
    bool enforcing, reachable;
    const char* status;
  } cases[] = {
      {"reachable, enforced", std::nullopt, true, true, "accepting"},
      {"loopback, enforced", std::nullopt, true, false, "local only"},
      {"module off", std::nullopt, false, true, ""},
      {"for ever", Entry{22, tcp, std::nullopt}, true, true, "blocked"},
      {"for ever, module off", Entry{22, tcp, std::nullopt}, false, true, "blocked"},
      {"an hour and a half", Entry{22, tcp, now + 5400}, true, true, "blocked, 1h 30m left"},
      {"an hour", Entry{22, tcp, now + 3600}, true, true, "blocked, 1h 0m left"},
      {"a quarter", Entry{22, tcp, now + 900}, true, true, "blocked, 15m left"},
      {"seconds", Entry{22, tcp, now + 59}, true, true, "blocked, 59s left"},
      {"past (a tick late)", Entry{22, tcp, now - 5}, true, true, "blocked, 0s left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(listenerStatusText(c.block, c.enforcing, c.reachable, now), c.status) << c.name;
  }
}

TEST(InboundTexts, AReachableSocketIsDrawnInTheTextToneALocalOneQuieter) {
  EXPECT_EQ(listenerTone(true), Tone::Primary);
  EXPECT_EQ(listenerTone(false), Tone::Secondary);
}

TEST(InboundTexts, DurationsInMenuOrderAndTheirEnds) {
  std::vector<std::string> labels;
  for (const auto& choice : inboundBlockChoices()) labels.emplace_back(choice.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Forever", "15 minutes", "1 hour", "8 hours", "24 hours"}));
  EXPECT_EQ(blockEnd(InboundBlockDuration::forever, now), std::nullopt);
  EXPECT_EQ(blockEnd(InboundBlockDuration::fifteenMinutes, now), now + 900);
  EXPECT_EQ(blockEnd(InboundBlockDuration::oneHour, now), now + 3600);
  EXPECT_EQ(blockEnd(InboundBlockDuration::eightHours, now), now + 28800);
  EXPECT_EQ(blockEnd(InboundBlockDuration::oneDay, now), now + 86400);
}

TEST(InboundTexts, Filters) {
  const std::vector<Listener> listeners = {
      {"sshd", 1, "*", 22, tcp, {}}, {"cupsd", 2, "127.0.0.1", 631, tcp, {}}, {"dns", 3, "*", 53, udp, {}}};
  const auto blocked = [](const Listener& l) { return l.port == 53; };
  const auto ports = [&](InboundFilter filter) {
    std::vector<int> kept;
    for (const Listener& l : filterListeners(listeners, filter, blocked)) kept.push_back(l.port);
    return kept;
  };
  EXPECT_EQ(ports(InboundFilter::listening), (std::vector<int>{22, 631, 53}));
  EXPECT_EQ(ports(InboundFilter::reachable), (std::vector<int>{22, 53}));
  EXPECT_EQ(ports(InboundFilter::blocked), (std::vector<int>{53}));
}

}  // namespace
}  // namespace corvane
