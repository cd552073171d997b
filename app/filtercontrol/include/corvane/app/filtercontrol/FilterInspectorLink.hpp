#pragma once
// The Inspector's way to the filter, over the filter's client: its proxy configuration (the
// InspectorProxyLink the proxy controller holds) and its records, which travel whole as the JSON
// object the filter answered. The shell makes it and hands it to the proxy controller.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "corvane/app/filtercontrol/FilterRulesLink.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/inspector/data/InspectorProxyLink.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

class FilterInspectorLink final : public QObject, public InspectorProxyLink {
  Q_OBJECT

 public:
  using Duration = XPCClient::Duration;

  static constexpr Duration settingsTimeout = FilterRulesLink::settingsTimeout;
  static constexpr Duration inspectorRuleStateTimeout{5000};
  static constexpr Duration inspectorPauseTimeout{5000};
  static constexpr Duration inspectorSessionsTimeout{5000};
  static constexpr Duration inspectorCATimeout{10000};

  // Holds all three weakly: the rules client's settings go with every write, and the rules link
  // reads them back after it.
  FilterInspectorLink(XPCClient* client, RulesClient* rules, FilterRulesLink* rulesLink);

  // InspectorProxyLink: the Inspector settings the filter holds, and a write of the switch,
  // programs and ports onto the filter's current Inspector settings (switching off writes only the
  // switch), sent with the application's own general settings as every settings push is, after
  // which the settings are read back into the rules client. A write made from settings the
  // application has changed since answers superseded and sends nothing.
  void load(Done<InspectorSettings> done) override { load(std::move(done), settingsTimeout); }
  void save(const InspectorSettings& configuration, Done<void> done) override {
    save(configuration, std::move(done), settingsTimeout);
  }
  void load(Done<InspectorSettings> done, Duration timeout);
  void save(const InspectorSettings& configuration, Done<void> done, Duration timeout);

  // Requests as the client's: `done` exactly once, with absent or false at once when not
  // registered and after the time-out when the filter stays silent.
  void inspectorCA(std::string action, std::function<void(std::optional<json::Value>)> done,
                   Duration timeout = inspectorCATimeout);
  void fetchInspectorRuleState(std::function<void(std::optional<json::Value>)> done,
                               Duration timeout = inspectorRuleStateTimeout);
  // `decision`: the InspectorPauseDecision as its JSON object; anything else answers false at once.
  void resolveInspectorPause(const Uuid& id, json::Value decision, std::function<void(bool)> done,
                             Duration timeout = inspectorPauseTimeout);
  void fetchInspectorSessions(std::int64_t cursor, std::int64_t limit, bool bodies,
                              std::function<void(std::optional<json::Value>)> done,
                              Duration timeout = inspectorSessionsTimeout);

 private:
  QPointer<XPCClient> client_;
  QPointer<RulesClient> rules_;
  QPointer<FilterRulesLink> rulesLink_;
};

}  // namespace corvane
