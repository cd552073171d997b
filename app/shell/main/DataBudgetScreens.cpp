#include "DataBudgetScreens.hpp"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/traffic/DataBudgetDetailModel.hpp"

namespace corvane::program {
namespace {

enum class Scene { section, narrow, banner, editor, off };

}  // namespace

void registerDataBudgetScreens(ScreenRegistry& registry, const DataBudgetScreenStage& stage, bool dark) {
  const QString tone = dark ? QStringLiteral("dark") : QStringLiteral("light");
  const AppearanceValues appearance{.dark = dark, .reduceMotion = true};
  const std::set<std::string> modules{"dataBudget"};
  const struct {
    const char* name;
    Scene scene;
  } scenes[] = {{"data-budget-section-", Scene::section},
                {"data-budget-narrow-", Scene::narrow},
                {"data-budget-banner-", Scene::banner},
                {"data-budget-editor-", Scene::editor},
                {"data-budget-off-", Scene::off}};
  for (const auto& [name, scene] : scenes) {
    registry.add({QString::fromLatin1(name) + tone, appearance,
                  [stage, modules, scene = scene](ScreenStage&) -> QQuickWindow* {
                    DataBudgetCenter* center = stage.model->centres().modules().dataBudget();
                    DataBudgetSectionModel* section = stage.window->dataBudget();
                    if (!center || !section) return nullptr;
                    stage.model->centres().modules().setActivations({modules, modules});
                    stage.interface->setMode(UIMode::geek);
                    stage.model->centres().rules().setMeasureTraffic(scene != Scene::off);
                    center->setNotificationsBlocked(scene == Scene::banner);
                    stage.model->navigation().setSelectedSection(AppSection::dataBudget);
                    if (scene == Scene::editor && section->list()) {
                      const DataBudgetListLook& look = section->list()->look();
                      if (look.rows.size() > 2) {
                        section->list()->openEditor(QString::fromStdString(look.rows[2].id));
                        section->list()->setDraftAmount(QStringLiteral("7,5"));
                      }
                    }
                    QQuickWindow* window = stage.showWindow();
                    if (window && scene == Scene::narrow) {
                      window->resize(stage.window->minimumWidth(), stage.window->minimumHeight());
                    }
                    return window;
                  },
                  [stage] {
                    if (DataBudgetSectionModel* section = stage.window->dataBudget()) {
                      if (section->list()) section->list()->cancel();
                    }
                    if (DataBudgetCenter* center = stage.model->centres().modules().dataBudget()) {
                      center->setNotificationsBlocked(false);
                    }
                    stage.model->centres().rules().setMeasureTraffic(true);
                    if (QQuickWindow* window = stage.showWindow()) {
                      window->resize(stage.window->defaultWidth(), stage.window->defaultHeight());
                    }
                    stage.hideWindow();
                  }});
  }

  // The module panel as the module catalogue frames it: on the window's background, 20 points in.
  const auto panel = std::make_shared<std::unique_ptr<DataBudgetDetailModel>>();
  for (const bool geek : {true, false}) {
    registry.add({QStringLiteral("data-budget-panel-%1-%2").arg(geek ? "geek" : "simple", tone), appearance,
                  [stage, panel, geek](ScreenStage& screen) -> QQuickWindow* {
                    DataBudgetCenter* center = stage.model->centres().modules().dataBudget();
                    if (!center) return nullptr;
                    stage.model->centres().rules().setMeasureTraffic(true);
                    stage.interface->setMode(geek ? UIMode::geek : UIMode::simple);
                    *panel = std::make_unique<DataBudgetDetailModel>(center, stage.window->dataBudgetEnvironment());
                    const QByteArray qml =
                        "import QtQuick\nimport Corvane.Kit\nimport Corvane.Traffic\n"
                        "Rectangle { required property var panel; width: 700; height: 110; color: "
                        "Colors.brandBackground\n"
                        "  DataBudgetDetail { x: 20; y: 20; width: parent.width - 40; model: panel } }\n";
                    if (!screen.view.loadData(qml, QUrl(QStringLiteral("qrc:/data-budget-panel.qml")),
                                              {{"panel", QVariant::fromValue(panel->get())}})) {
                      return nullptr;
                    }
                    return screen.view.window();
                  }});
  }
}

}  // namespace corvane::program
