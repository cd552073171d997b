#include "corvane/app/onboarding/OnboardingScreens.hpp"

#include <QQuickWindow>
#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/onboarding/OnboardingViewModel.hpp"
#include "corvane/platform/SystemUnitServices.hpp"

namespace corvane {
namespace {

using Extension = SystemUnitState::Case;

// The guide's model for one screen, alive while it is drawn.
struct ScreenGuide {
  OnboardingCoordinator coordinator;
  OnboardingViewModel model{&coordinator, {}};
};

OnboardingSnapshot snapshot(SystemUnitState state, bool enabled = false, bool connected = false,
                            std::optional<std::string> error = std::nullopt, bool needsFailMode = false) {
  return {std::move(state), enabled, connected, std::move(error), needsFailMode};
}

}  // namespace

void registerOnboardingScreens(ScreenRegistry& registry) {
  const std::pair<const char*, OnboardingSnapshot> states[] = {
      {"install", snapshot(Extension::notInstalled)},
      {"checking", snapshot(Extension::unknown)},
      {"failed", snapshot(SystemUnitState::error("systemd did not start the filter's service "
                                                 "quillot.corvane.filter.service: Unit quillot.corvane.filter.service "
                                                 "is masked.",
                                                 UnitRequestError::unknown))},
      {"failed-cancelled", snapshot(SystemUnitState::error("The password dialog was closed, so the filter's service "
                                                           "was not started. Try again and enter your password when "
                                                           "this computer asks.",
                                                           UnitRequestError::passwordDeclined))},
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
    // The card beside a picked section, at the main window's least width.
    for (const char* name : {"failmode", "failed", "approve"}) {
      const auto state = std::find_if(std::begin(states), std::end(states),
                                      [&](const auto& entry) { return std::string_view(entry.first) == name; });
      auto guide = std::make_shared<ScreenGuide>();
      guide->model.setSnapshot(state->second);
      registry.add({QStringLiteral("onboarding-card-%1-%2").arg(QString::fromLatin1(name), tone),
                    AppearanceValues{.dark = dark, .reduceMotion = true}, [guide](ScreenStage& stage) -> QQuickWindow* {
                      const QByteArray card =
                          "import QtQuick\nimport Corvane.Kit\nimport Corvane.Onboarding\n"
                          "Rectangle {\n  required property OnboardingViewModel model\n  width: 880\n"
                          "  height: card.implicitHeight\n  color: Colors.brandBackground\n"
                          "  SetupGuideCard { id: card; width: parent.width; model: parent.model }\n}\n";
                      if (!stage.view.loadData(card, QUrl(QStringLiteral("qrc:/corvane/screens/SetupGuideCard.qml")),
                                               {{QStringLiteral("model"), QVariant::fromValue(&guide->model)}})) {
                        return nullptr;
                      }
                      return stage.view.window();
                    }});
    }
  }
}

}  // namespace corvane
