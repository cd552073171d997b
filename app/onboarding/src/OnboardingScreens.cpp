#include "corvane/app/onboarding/OnboardingScreens.hpp"

#include <QQuickWindow>
#include <memory>
#include <utility>
#include <vector>

#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/onboarding/OnboardingViewModel.hpp"

namespace corvane {
namespace {

using Extension = ExtensionState::Case;

// The guide's model for one screen, alive while it is drawn.
struct ScreenGuide {
  OnboardingCoordinator coordinator;
  OnboardingViewModel model{&coordinator, {}};
};

OnboardingSnapshot snapshot(ExtensionState state, bool enabled = false, bool connected = false,
                            std::optional<std::string> error = std::nullopt, bool needsFailMode = false) {
  return {std::move(state), enabled, connected, std::move(error), needsFailMode};
}

}  // namespace

void registerOnboardingScreens(ScreenRegistry& registry) {
  const std::pair<const char*, OnboardingSnapshot> states[] = {
      {"install", snapshot(Extension::notInstalled)},
      {"checking", snapshot(Extension::unknown)},
      {"failed", snapshot(ExtensionState::error("systemd did not start the filter's service "
                                                "quillot.corvane.filter.service: Unit quillot.corvane.filter.service "
                                                "is masked."))},
      {"approve", snapshot(Extension::needsApproval)},
      {"restart", snapshot(Extension::willActivateAfterReboot)},
      {"allow", snapshot(Extension::active)},
      {"allow-failed", snapshot(Extension::active, false, false,
                                "Switching protection did not work: Only the owner of Corvane's filter on this "
                                "computer can switch its protection. Nothing was changed.")},
      {"failmode", snapshot(Extension::active, true, true, std::nullopt, true)},
      {"done", snapshot(Extension::active, true, true)},
  };
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (const auto& [name, state] : states) {
      auto guide = std::make_shared<ScreenGuide>();
      guide->model.setSnapshot(state);
      registry.add({QStringLiteral("onboarding-%1-%2").arg(QString::fromLatin1(name), tone),
                    AppearanceValues{.dark = dark, .reduceMotion = true}, [guide](ScreenStage& stage) -> QQuickWindow* {
                      if (!stage.view.loadType(QStringLiteral("Corvane.Onboarding"), QStringLiteral("OnboardingView"),
                                               {{QStringLiteral("model"), QVariant::fromValue(&guide->model)}})) {
                        return nullptr;
                      }
                      QQuickWindow* window = stage.view.window();
                      window->resize(1080, 700);
                      return window;
                    }});
    }
  }
}

}  // namespace corvane
