#include "corvane/app/shell/AppModel.hpp"

#include <QPointer>
#include <utility>

#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/SystemdSystemExtensionServices.hpp"

namespace corvane {

AppModel::AppModel(bool isDemo, Environment environment, QObject* parent)
    : QObject(parent), isDemo_(isDemo), environment_(std::move(environment)) {
  const SchedulerPtr& mainThread = environment_.mainThread;
  const ClockPtr& clock = environment_.clock;
  const UserDefaultsPtr& defaults = environment_.defaults;

  connectionLog_ = std::make_unique<ConnectionLog>(ConnectionLog::defaultCapacity);
  prompts_ = std::make_unique<PromptCenter>();
  rules_ = std::make_unique<RulesClient>(mainThread, clock, defaults);
  // No device monitor exists on this system yet, so outside demo mode the centre stays empty.
  devices_ = std::make_unique<DeviceCenter>(clock, isDemo_);
  trafficFeed_ = std::make_unique<TrafficFeed>();

  if (!isDemo_) {
    XPCClient::Settings link = environment_.filterLink
                                   ? *environment_.filterLink
                                   : XPCClient::Settings::fromEnvironment(environment_.bundleVersion);
    client_ = std::make_unique<XPCClient>(connectionLog_.get(), std::move(link), mainThread, clock, defaults,
                                          trafficFeed_.get());
    client_->attach(prompts_.get(), rules_.get());
    client_->start();
  }

  SystemExtensionServicesPtr services = environment_.extensionServices;
  if (!services) services = std::make_shared<SystemdSystemExtensionServices>(mainThread);
  controller_ = std::make_unique<FilterController>(std::move(services), clock, mainThread, environment_.bundlePath);

  std::shared_ptr<SystemResolvers> resolvers = environment_.resolvers;
  if (!resolvers) resolvers = std::make_shared<SystemResolvers>(std::make_shared<ResolvConfResolverSource>());
  modules_ = std::make_unique<ModuleManager>(rules_.get(), clock, std::move(resolvers),
                                             environment_.inboundBlockStore.value_or(InboundBlockStore(clock)));
  if (client_) client_->attach(modules_.get());

  managed_ = std::make_unique<ManagedSettingsCenter>(rules_.get());
  if (!isDemo_) {
    QPointer<AppModel> self(this);
    rules_->managedObserver = [self](const FilterSettings& reported) {
      if (self) self->reapplyManaged(reported);
    };
  }

  crashGuard_ = std::make_unique<CrashGuard>(client_.get(), rules_.get(), mainThread);
  crashGuard_->start();

  if (isDemo_) {
    demo_ = std::make_unique<DemoEngine>(connectionLog_.get(), rules_.get(), prompts_.get(),
                                         std::make_unique<DemoDevices>(devices_.get(), mainThread, clock, defaults),
                                         mainThread, clock, defaults, DemoEngine::Generator(environment_.demoSeed));
    demo_->start();
  }
}

AppModel::~AppModel() {
  if (rules_) rules_->managedObserver = nullptr;
}

void AppModel::setManagedCrashResponse(std::optional<CrashResponse> response) {
  if (managedCrashResponse_ == response) return;
  managedCrashResponse_ = response;
  if (rules_->hasFilterSettings()) reapplyManaged(rules_->settings());
}

void AppModel::quit(CrashGuard::QuitRequest request) { crashGuard_->quit(request); }

void AppModel::reapplyManaged(const FilterSettings& reported) {
  if (managedCrashResponse_ && reported.crashResponse != *managedCrashResponse_) {
    managed_->enforceCrashResponse(*managedCrashResponse_);
  }
}

}  // namespace corvane
