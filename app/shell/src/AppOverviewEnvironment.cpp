#include "corvane/app/shell/AppOverviewEnvironment.hpp"

#include "corvane/app/shell/ShellComposition.hpp"

namespace corvane {

AppOverviewEnvironment::AppOverviewEnvironment(AppModel* model, InterfaceSettings* interface,
                                               OnboardingCoordinator* onboarding, QObject* parent)
    : OverviewEnvironment(parent),
      model_(model),
      interface_(interface),
      onboarding_(onboarding),
      deviceViews_(AppDeviceViewsEnvironment::Parts{&model->centres().devices(), model->centres().environment().clock,
                                                    &model->navigation(), interface}),
      link_(*model, modelLinkParts(model->centres())) {
  AppProtection* protection = &model_->protection();
  connect(protection, &AppProtection::protectionStatusChanged, this, &OverviewEnvironment::protectionChanged);
  connect(protection, &AppProtection::demoFilterEnabledChanged, this, &OverviewEnvironment::protectionChanged);
  FilterController* controller = &model_->centres().controller();
  connect(controller, &FilterController::isFilterEnabledChanged, this, &OverviewEnvironment::protectionChanged);
  connect(controller, &FilterController::filterOwnershipChanged, this, &OverviewEnvironment::protectionChanged);
  connect(interface_, &InterfaceSettings::modeChanged, this, &OverviewEnvironment::modeChanged);
  connect(&model_->centres().rules(), &RulesClient::rulesChanged, this, &OverviewEnvironment::verdictsChanged);
}

ProtectionStatus AppOverviewEnvironment::protection() const { return model_->protection().protectionStatus(); }

bool AppOverviewEnvironment::protectionSwitchOn() const {
  return model_->isDemo() ? model_->protection().demoFilterEnabled() : model_->centres().controller().isFilterEnabled();
}

bool AppOverviewEnvironment::protectionSwitchEnabled() const {
  // A configuration an organisation's profile holds is not the user's to switch.
  return model_->isDemo() || model_->centres().controller().filterOwnership() != MDMFilterState::managed;
}

void AppOverviewEnvironment::showSetupGuide() {
  // Also from a card beside a section: the whole guide again (presenting twice notifies nothing).
  if (onboarding_) onboarding_->setPresented(true);
}

void AppOverviewEnvironment::openMap() {
  if (model_->navigation().selectedSection() != AppSection::map)
    model_->navigation().setSelectedSection(AppSection::map);
}

}  // namespace corvane

namespace corvane {

void AppOverviewEnvironment::showAllApps() {
  if (model_->navigation().selectedSection() != AppSection::apps)
    model_->navigation().setSelectedSection(AppSection::apps);
}

}  // namespace corvane
