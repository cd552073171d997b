#include "corvane/app/inspector/views/InspectorScreens.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/inspector/views/InspectorStatusPanelModel.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

// The application's environment with Inspector settings of the screen's own; what would leave
// the picture (the module, the window, the panels, the trust) does nothing.
class StagedEnvironment final : public InspectorViewsEnvironment {
 public:
  StagedEnvironment(InspectorViewsEnvironment* real, InspectorSettings settings)
      : real_(real), settings_(std::move(settings)) {}

  InspectorSettings inspectorSettings() const override { return settings_; }
  bool applyInspector(const InspectorSettings& settings) override {
    settings_ = settings;
    Q_EMIT inspectorSettingsChanged();
    return true;
  }
  ConnectionLog& connectionLog() override { return real_->connectionLog(); }
  InspectorStore& inspectorStore() override { return real_->inspectorStore(); }
  bool isInspectorActive() const override { return settings_.enabled && !settings_.apps.empty(); }
  std::vector<std::string> inspectorAppChoices() const override {
    std::vector<std::string> names;
    for (const AppMatcher& matcher : settings_.apps) {
      const std::optional<AppIdentity> latest = latestEvent(matcher);
      names.push_back(latest ? displayNameFromPath(*latest, real_->programEntries()) : displayName(matcher));
    }
    return names;
  }
  std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const override {
    return real_->latestEvent(matcher);
  }
  void enableInspectorModule() override {}
  void openInspectorWindow() override {}
  std::vector<std::filesystem::path> choosePrograms() override { return {}; }
  std::optional<CodeIdentity> identityOfFile(const std::filesystem::path&) const override { return std::nullopt; }
  std::optional<std::filesystem::path> chooseCertificateExport() override { return std::nullopt; }
  void removeTrust(std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
  const DesktopEntryIndex* programEntries() const override { return real_->programEntries(); }

 private:
  InspectorViewsEnvironment* real_;
  InspectorSettings settings_;
};

struct Staged {
  std::unique_ptr<StagedEnvironment> environment;
  std::unique_ptr<InspectorStatusPanelModel> panel;
  std::unique_ptr<InspectorSetupSheetModel> sheet;
  // The store's error before the screen wrote its own, put back after.
  bool wroteError = false;
  std::optional<std::string> previousError;
};

// Programs the demo's log holds, watched as the user would pick them.
std::vector<AppMatcher> watchedPrograms(ConnectionLog& log, std::size_t count) {
  std::vector<AppMatcher> matchers;
  for (const FlowEvent& event : log.events()) {
    const AppMatcher matcher = event.app.signingIdentifier
                                   ? AppMatcher::signedBy(*event.app.signingIdentifier, event.app.teamIdentifier)
                                   : AppMatcher::path(event.app.path);
    if (std::find(matchers.begin(), matchers.end(), matcher) == matchers.end()) matchers.push_back(matcher);
    if (matchers.size() == count) break;
  }
  if (matchers.empty()) matchers.push_back(AppMatcher::path("/usr/bin/curl"));
  return matchers;
}

enum class Scene {
  sectionOff,
  sectionSetUp,
  sectionCapturing,
  programs,
  certificate,
  exclusions,
  unsecure,
  trustFailure
};

InspectorSettings settingsFor(Scene scene, ConnectionLog& log) {
  InspectorSettings settings;
  if (scene == Scene::sectionOff) return settings;
  settings.apps = watchedPrograms(log, scene == Scene::sectionCapturing ? 1 : 2);
  settings.ports = {443, 8443};
  settings.rawPorts = {6379};
  settings.userExclusions = {"*.internal.example.com"};
  settings.enabled = scene == Scene::sectionCapturing;
  settings.decryptTLS = scene == Scene::sectionCapturing;
  return settings;
}

void settle(QQuickWindow* window) {
  for (int pass = 0; pass < 3; ++pass) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (window) (void)window->grabWindow();
  }
}

}  // namespace

void registerInspectorScreens(ScreenRegistry& registry, const InspectorScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const struct {
    const char* name;
    Scene scene;
  } scenes[] = {{"inspector-section-off-", Scene::sectionOff},
                {"inspector-section-setup-", Scene::sectionSetUp},
                {"inspector-section-capturing-", Scene::sectionCapturing},
                {"inspector-setup-programs-", Scene::programs},
                {"inspector-setup-certificate-", Scene::certificate},
                {"inspector-setup-exclusions-", Scene::exclusions},
                {"inspector-setup-unsecure-", Scene::unsecure},
                {"inspector-setup-trust-failure-", Scene::trustFailure}};
  for (const auto& [name, scene] : scenes) {
    const auto staged = std::make_shared<Staged>();
    registry.add(
        {QString::fromUtf8(name) + tone, AppearanceValues{.dark = dark, .reduceMotion = true},
         [stage, scene, staged](ScreenStage& screen) -> QQuickWindow* {
           if (stage.fill) stage.fill();
           InspectorViewsEnvironment* real = stage.environment;
           staged->environment = std::make_unique<StagedEnvironment>(real, settingsFor(scene, real->connectionLog()));
           InspectorStore& store = real->inspectorStore();
           QSize size(960, 860);
           if (scene == Scene::sectionOff || scene == Scene::sectionSetUp || scene == Scene::sectionCapturing) {
             staged->panel = std::make_unique<InspectorStatusPanelModel>(staged->environment.get());
             if (!screen.view.loadType(QStringLiteral("Corvane.Inspector.Views"),
                                       QStringLiteral("InspectorSectionView"),
                                       {{QStringLiteral("model"), QVariant::fromValue(staged->panel.get())}})) {
               return nullptr;
             }
           } else {
             staged->sheet = std::make_unique<InspectorSetupSheetModel>(staged->environment.get());
             InspectorSetupSheetModel& sheet = *staged->sheet;
             if (scene != Scene::programs) sheet.next();
             if (scene == Scene::exclusions || scene == Scene::unsecure) sheet.next();
             if (scene == Scene::unsecure) sheet.setUnsecureSwitch(true);
             if (scene == Scene::trustFailure) {
               staged->wroteError = true;
               staged->previousError = store.caError();
               store.setCAError(
                   "The system refused to trust the certificate: the administrator\'s password was not accepted.");
             }
             size = QSize(660, 600);
             if (!screen.view.loadType(QStringLiteral("Corvane.Inspector.Views"), QStringLiteral("InspectorSetupSheet"),
                                       {{QStringLiteral("model"), QVariant::fromValue(staged->sheet.get())}})) {
               return nullptr;
             }
           }
           if (auto* root = qobject_cast<QQuickItem*>(screen.view.root())) root->setSize(size);
           QQuickWindow* window = screen.view.window();
           if (window) window->resize(size);
           settle(window);
           return window;
         },
         [staged, stage] {
           if (staged->wroteError && stage.environment) {
             stage.environment->inspectorStore().setCAError(staged->previousError);
           }
           staged->wroteError = false;
           // The view still shows the models until the stage empties it, right after.
           if (staged->sheet) staged->sheet.release()->deleteLater();
           if (staged->panel) staged->panel.release()->deleteLater();
           if (staged->environment) staged->environment.release()->deleteLater();
         }});
  }
}

}  // namespace corvane
