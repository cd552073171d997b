#pragma once
// The crash watch over the filter's client: check-ins and the goodbye are the client's own
// requests (a check-in's empty answer tells the client the filter refuses this program), the
// settings are read back through the rules link. Holds both weakly. Main thread only.

#include <QMetaObject>
#include <QPointer>

#include "corvane/app/filtercontrol/FilterRulesLink.hpp"
#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/shell/CrashWatchLink.hpp"

namespace corvane {

class FilterCrashWatchLink final : public CrashWatchLink {
 public:
  FilterCrashWatchLink(XPCClient* client, FilterRulesLink* rulesLink);
  ~FilterCrashWatchLink() override;

  void checkIn(std::function<void(std::optional<CrashWatchStatus>)> done) override;
  void refreshSettings() override;
  void goodbye(std::chrono::milliseconds wait) override;
  void setRegistered(std::function<void()> registered) override;

 private:
  QPointer<XPCClient> client_;
  QPointer<FilterRulesLink> rulesLink_;
  QMetaObject::Connection registered_;
};

}  // namespace corvane
