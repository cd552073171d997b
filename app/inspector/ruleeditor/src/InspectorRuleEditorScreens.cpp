#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorScreens.hpp"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorModel.hpp"
#include "corvane/app/kit/BrandColors.hpp"

namespace corvane {
namespace {

using Op = RewriteOperation::Op;

// Two watched programs, one seen in the log; no open panel.
class ScreenEnvironment final : public InspectorRuleEditorEnvironment {
 public:
  std::vector<AppMatcher> watchedApps() const override {
    return {AppMatcher::path("/usr/bin/curl"), AppMatcher::path("/usr/lib/firefox/firefox")};
  }
  std::optional<AppIdentity> latestEvent(const AppMatcher&) const override { return std::nullopt; }
  std::optional<std::filesystem::path> chooseFile(const QString&) override { return std::nullopt; }
};

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

InspectorRule rule(std::string title, InspectorRuleMatch match, InspectorRuleAction action) {
  InspectorRule made;
  made.id = Uuid::random();
  made.title = std::move(title);
  made.match = std::move(match);
  made.action = std::move(action);
  return made;
}

struct Held {
  std::unique_ptr<ScreenEnvironment> environment;
  std::unique_ptr<InspectorRuleEditorModel> model;
};

void addScreen(ScreenRegistry& registry, const QString& name, bool dark,
               std::function<void(InspectorRuleEditorModel&)> fill, std::optional<InspectorRule> edited) {
  auto held = std::make_shared<Held>();
  registry.add(
      {name, AppearanceValues{.dark = dark, .reduceMotion = true},
       [held, dark, fill, edited](ScreenStage& stage) -> QQuickWindow* {
         held->environment = std::make_unique<ScreenEnvironment>();
         held->model = std::make_unique<InspectorRuleEditorModel>(
             held->environment.get(),
             edited ? InspectorRuleEditorTarget::edit(*edited) : InspectorRuleEditorTarget::newRule(),
             [](const InspectorRule&) {});
         held->model->loadOnce();
         if (fill) fill(*held->model);
         if (!stage.view.loadType(QStringLiteral("Corvane.Inspector.Ruleeditor"), QStringLiteral("InspectorRuleEditor"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(held->model.get())}})) {
           return nullptr;
         }
         QQuickWindow* window = stage.view.window();
         window->setColor(brandColor(BrandColor::background, dark));
         if (QQuickItem* root = stage.view.rootItem()) {
           root->setWidth(620);
           root->setHeight(620);
         }
         window->resize(620, 620);
         stage.view.show();
         for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
         return window;
       },
       [held] {
         if (held->model) held->model.release()->deleteLater();
         if (held->environment) held->environment.release()->deleteLater();
       }});
}

}  // namespace

void registerInspectorRuleEditorScreens(ScreenRegistry& registry) {
  const InspectorRuleMatch orders{std::nullopt, "POST", "api.shop.example.com", "/v1/orders*"};
  const InspectorRule mapLocal =
      rule("Offline catalogue", {AppMatcher::path("/usr/bin/curl"), "GET", "api.shop.example.com", "/v1/catalogue"},
           InspectorRuleAction::mapLocal(
               {200,
                {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
                bytesOf("{\n  \"items\": [\n    {\"id\": 1, \"name\": \"Espresso\", \"price\": 2.4},\n"
                        "    {\"id\": 2, \"name\": \"Flat white\", \"price\": 3.1}\n  ]\n}\n"),
                std::nullopt}));
  const InspectorRule rewrite =
      rule("Staging token and free items", {std::nullopt, std::nullopt, "*.shop.example.com", "/v1/*"},
           InspectorRuleAction::rewrite({{RewriteSide::request, Op::setHeader("Authorization", "Bearer staging-test")},
                                         {RewriteSide::response, Op::removeHeader("Set-Cookie")},
                                         {RewriteSide::response, Op::setJSON("items.0.price", "0")},
                                         {RewriteSide::response, Op::replaceText("Espresso", "Ristretto")}}));
  struct Case {
    const char* name;
    std::function<void(InspectorRuleEditorModel&)> fill;
    std::optional<InspectorRule> edited;
  };
  const std::vector<Case> cases{
      {"breakpoint",
       [](InspectorRuleEditorModel& model) {
         model.setTitle(QStringLiteral("Hold checkout"));
         model.setMethodIndex(2);
         model.setHost(QStringLiteral("api.shop.example.com"));
         model.setPath(QStringLiteral("/v1/orders*"));
         model.setPauseResponse(true);
       },
       std::nullopt},
      {"map-local", nullptr, mapLocal},
      {"map-remote",
       [](InspectorRuleEditorModel& model) {
         model.setKind(static_cast<int>(InspectorRuleKind::mapRemote));
         model.setTitle(QStringLiteral("Use staging"));
         model.setHost(QStringLiteral("api.shop.example.com"));
         model.setRemote(QStringLiteral("https://staging.shop.example.com:8443"));
       },
       std::nullopt},
      {"rewrite", nullptr, rewrite},
      {"slow",
       [](InspectorRuleEditorModel& model) {
         model.setKind(static_cast<int>(InspectorRuleKind::slow));
         model.setTitle(QStringLiteral("Train Wi-Fi"));
         model.setAppIndex(2);
         model.applyPreset(1);
       },
       std::nullopt},
      {"block",
       [orders](InspectorRuleEditorModel& model) {
         model.setKind(static_cast<int>(InspectorRuleKind::block));
         model.setHost(QString::fromStdString(orders.host));
         model.setPath(QStringLiteral("/v1/telemetry*"));
         model.setBlockStatus(QStringLiteral("451"));
       },
       std::nullopt},
      {"problem",
       [](InspectorRuleEditorModel& model) {
         model.setKind(static_cast<int>(InspectorRuleKind::mapLocal));
         model.setHost(QStringLiteral("api.shop.example.com"));
         model.setStatus(QStringLiteral("2000"));
         model.setBodyText(QStringLiteral("{\"ok\": true}"));
         model.save();
       },
       std::nullopt},
  };
  for (const bool dark : {false, true}) {
    const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
    for (const Case& c : cases) {
      addScreen(registry, QStringLiteral("inspector-rules-editor-%1-%2").arg(QLatin1String(c.name), tone), dark, c.fill,
                c.edited);
    }
  }
}

}  // namespace corvane
