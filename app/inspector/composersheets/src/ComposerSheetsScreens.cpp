#include "corvane/app/inspector/composersheets/ComposerSheetsScreens.hpp"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "SheetScreens.hpp"
#include "corvane/app/inspector/composer/CollectionExport.hpp"
#include "corvane/app/inspector/composerpanes/ComposerDemo.hpp"
#include "corvane/app/inspector/composersheets/CollectionVariablesSheetModel.hpp"
#include "corvane/app/inspector/composersheets/ComposerEnvironmentsSheetModel.hpp"
#include "corvane/app/inspector/composersheets/ComposerImportSheetModel.hpp"
#include "corvane/app/inspector/composersheets/ComposerSheetFrame.hpp"

namespace corvane::sheetscreens {
namespace {

// The screen's own Composer: a scratch folder, secrets in memory, the demo's data.
void makeStore(Held& held, const ClockPtr& clock) {
  const std::filesystem::path folder(held.folder.path().toStdString());
  held.clock = clock;
  held.store = std::make_unique<ComposerStore>(ComposerStorage(folder / "composer", clock),
                                               std::make_shared<MemorySecretStore>());
  held.defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  fillComposerDemo(*held.store, clock->now());
}

}  // namespace

void addScreen(ScreenRegistry& registry, const ClockPtr& clock, const QString& base, const char* type,
               const Prepare& prepare) {
  for (const bool dark : {false, true}) {
    auto held = std::make_shared<std::unique_ptr<Held>>();
    const QString name = base + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
    registry.add({name, AppearanceValues{.dark = dark, .reduceMotion = true},
                  [held, clock, dark, type, prepare](ScreenStage& stage) -> QQuickWindow* {
                    *held = std::make_unique<Held>();
                    makeStore(**held, clock);
                    prepare(**held);
                    const QByteArray qml =
                        QByteArray(
                            "import QtQuick\nimport Corvane.Inspector.Composersheets\n"
                            "SheetFrame { required property var frameModel; required property var shown;\n"
                            "  model: frameModel\n  ") +
                        type + " { anchors.fill: parent; model: shown } }\n";
                    if (!stage.view.loadData(
                            qml, QUrl(QStringLiteral("qrc:/corvane/screens/ComposerSheets.qml")),
                            {{QStringLiteral("frameModel"), QVariant::fromValue<QObject*>((*held)->frame.get())},
                             {QStringLiteral("shown"), QVariant::fromValue((*held)->content.get())}})) {
                      return nullptr;
                    }
                    return showStagedView(stage, (*held)->frame->sheetWidth(), (*held)->frame->sheetHeight(), dark);
                  },
                  [held] {
                    if (!*held) return;
                    // The view lets go of the models first: they and the store go after it, through
                    // the event loop, in this order.
                    Held& gone = **held;
                    if (gone.content) gone.content.release()->deleteLater();
                    if (gone.frame) gone.frame.release()->deleteLater();
                    if (gone.store) gone.store.release()->deleteLater();
                    held->reset();
                  }});
  }
}

}  // namespace corvane::sheetscreens

namespace corvane {
namespace {

using sheetscreens::addScreen;
using sheetscreens::Held;

ComposerImportSheetModel* importSheet(Held& held) {
  held.frame.reset(ComposerSheetFrame::importer());
  auto* model = new ComposerImportSheetModel(held.store.get(), nullptr, [] {});
  held.content.reset(model);
  return model;
}

}  // namespace

void registerComposerSheetsScreens(ScreenRegistry& registry, ClockPtr clock) {
  addScreen(registry, clock, QStringLiteral("composer-sheet-import"), "ComposerImportSheet", [](Held& held) {
    importSheet(held)->setCommand(
        QStringLiteral("curl -X POST 'https://api.example.dev/v1/users?notify=true' \\\n"
                       "  -H 'Content-Type: application/json' \\\n"
                       "  -H 'Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.demo' \\\n"
                       "  --data-raw '{\"name\": \"Ada Lovelace\", \"role\": \"admin\"}'"));
  });
  addScreen(registry, clock, QStringLiteral("composer-sheet-import-result"), "ComposerImportSheet", [](Held& held) {
    ComposerImportSheetModel* model = importSheet(held);
    ComposerCollection billing;
    billing.name = "Billing API";
    const std::filesystem::path file =
        std::filesystem::path(held.folder.path().toStdString()) / "billing.corvane-collection.json";
    std::ofstream(file, std::ios::binary) << CollectionExport{.collection = billing}.encoded();
    model->importFile(file.string());
    model->setCommand(QStringLiteral("curl -H 'Accept: application/json https://api.example.dev/v1/users"));
    model->openAsRequest();
  });
  addScreen(registry, clock, QStringLiteral("composer-sheet-environments"), "ComposerEnvironmentsSheet",
            [](Held& held) {
              held.frame.reset(ComposerSheetFrame::environments());
              held.content.reset(new ComposerEnvironmentsSheetModel(held.store.get()));
            });
  addScreen(registry, clock, QStringLiteral("composer-sheet-environments-empty"), "ComposerEnvironmentsSheet",
            [](Held& held) {
              while (!held.store->environments().empty()) {
                held.store->deleteEnvironment(held.store->environments().front().id);
              }
              held.frame.reset(ComposerSheetFrame::environments());
              held.content.reset(new ComposerEnvironmentsSheetModel(held.store.get()));
            });
  addScreen(registry, clock, QStringLiteral("composer-sheet-variables"), "CollectionVariablesSheet", [](Held& held) {
    ComposerCollection users = held.store->collections().front();
    users.variables.push_back(ComposerPair{.name = "pageSize", .value = "25"});
    users.variables.push_back(ComposerPair{.name = "region", .value = "eu-west", .enabled = false});
    held.store->updateCollection(users);
    held.frame.reset(ComposerSheetFrame::collectionVariables(held.store.get(), users.id));
    held.content.reset(new CollectionVariablesSheetModel(held.store.get(), users.id));
  });
}

}  // namespace corvane
