#include "corvane/app/shell/AppOverviewEnvironment.hpp"

namespace corvane {

AppOverviewEnvironment::AppOverviewEnvironment(Parts parts, QObject* parent)
    : OverviewEnvironment(parent),
      parts_(std::move(parts)),
      deviceViews_(
          AppDeviceViewsEnvironment::Parts{parts_.devices, parts_.clock, parts_.navigation, parts_.interface}) {
  AppProtection* protection = parts_.protection;
  connect(protection, &AppProtection::protectionStatusChanged, this, &OverviewEnvironment::protectionChanged);
  connect(protection, &AppProtection::demoFilterEnabledChanged, this, &OverviewEnvironment::protectionChanged);
  FilterController* controller = parts_.controller;
  connect(controller, &FilterController::isFilterEnabledChanged, this, &OverviewEnvironment::protectionChanged);
  connect(controller, &FilterController::filterOwnershipChanged, this, &OverviewEnvironment::protectionChanged);
  connect(parts_.interface, &InterfaceSettings::modeChanged, this, &OverviewEnvironment::modeChanged);
  connect(parts_.rules, &RulesClient::rulesChanged, this, &OverviewEnvironment::verdictsChanged);
}

ProtectionStatus AppOverviewEnvironment::protection() const { return parts_.protection->protectionStatus(); }

bool AppOverviewEnvironment::protectionSwitchOn() const {
  return parts_.isDemo ? parts_.protection->demoFilterEnabled() : parts_.controller->isFilterEnabled();
}

bool AppOverviewEnvironment::protectionSwitchEnabled() const {
  // A configuration an organisation's profile holds is not the user's to switch.
  return parts_.isDemo || parts_.controller->filterOwnership() != MDMFilterState::managed;
}

void AppOverviewEnvironment::showSetupGuide() {
  // Also from a card beside a section: the whole guide again (presenting twice notifies nothing).
  if (parts_.onboarding) parts_.onboarding->setPresented(true);
}

void AppOverviewEnvironment::openMap() {
  if (parts_.navigation->selectedSection() != AppSection::map) parts_.navigation->setSelectedSection(AppSection::map);
}

}  // namespace corvane

namespace corvane {

void AppOverviewEnvironment::showAllApps() {
  if (parts_.navigation->selectedSection() != AppSection::apps) parts_.navigation->setSelectedSection(AppSection::apps);
}

}  // namespace corvane
