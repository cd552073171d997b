// The Composer tab's sheets worked as a user works them, offscreen, over the real store and its
// libcurl transport: a curl command typed into the import sheet and a Postman file chosen there
// land in the sidebar's store; variables typed into the environments sheet and a collection's
// variables sheet are what the next send carries to a loopback server.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <algorithm>
#include <fstream>

#include "QtTestSupport.hpp"
#include "RecordingHttpServer.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/window/InspectorComposerTabModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

class AnsweringPicker final : public FilePicker {
 public:
  std::optional<std::string> answer;
  std::optional<std::string> pickFile(const std::vector<std::string>&) override { return answer; }
};

constexpr const char* postman = R"({
  "info": {"name": "Shop API", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "item": [{"name": "Orders", "request": {"method": "GET", "url": "https://shop.example/orders"}},
           {"name": "Refunds", "request": {"method": "POST", "url": "https://shop.example/refunds"}}]})";

struct ComposerSheetsTab : ::testing::Test {
  testing::TempFolder temp;
  testing::RecordingHttpServer server;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  ComposerStore store{ComposerStorage(temp.path() / "composer", clock), std::make_shared<MemorySecretStore>()};
  std::shared_ptr<AnsweringPicker> picker = std::make_shared<AnsweringPicker>();
  InspectorComposerTabModel model{&store, nullptr, picker};
  std::unique_ptr<ViewHarness> view = std::make_unique<ViewHarness>();

  ~ComposerSheetsTab() override { view.reset(); }

  bool load() {
    if (!view->load("Corvane.Inspector.Window", "InspectorComposerTab",
                    {{"model", QVariant::fromValue<QObject*>(&model)}})) {
      return false;
    }
    view->window()->resize(1280, 860);
    model.appeared();
    view->settle(100);
    return true;
  }
  // The named item inside the open sheet (the tab has fields and tables of the same names).
  QQuickItem* inSheet(const QString& name, int nth = 0) {
    std::vector<QQuickItem*> items{view->find<QQuickItem>(QStringLiteral("sheetBody"))};
    std::vector<QQuickItem*> found;
    while (!items.empty()) {
      QQuickItem* item = items.front();
      items.erase(items.begin());
      if (!item) continue;
      if (item->objectName() == name) found.push_back(item);
      for (QQuickItem* child : item->childItems()) items.push_back(child);
    }
    if (static_cast<int>(found.size()) <= nth) {
      ADD_FAILURE() << "The sheet has no item " << name.toStdString() << " #" << nth;
      return nullptr;
    }
    return found[static_cast<std::size_t>(nth)];
  }
  void typeInto(QQuickItem* field, const QString& text) {
    ASSERT_TRUE(view->click(field));
    view->type(text);
  }
  // Adds a row to the sheet's table and types its name and value.
  void addRow(const QString& name, const QString& value) {
    QQuickItem* add = inSheet(QStringLiteral("pairAdd"));
    ASSERT_TRUE(add);
    int rows = 0;
    while (inSheetQuiet(QStringLiteral("pairName"), rows)) ++rows;
    ASSERT_TRUE(view->click(add));
    typeInto(inSheet(QStringLiteral("pairName"), rows), name);
    typeInto(inSheet(QStringLiteral("pairValue"), rows), value);
  }
  bool inSheetQuiet(const QString& name, int nth) {
    std::vector<QQuickItem*> items{view->find<QQuickItem>(QStringLiteral("sheetBody"))};
    int seen = 0;
    while (!items.empty()) {
      QQuickItem* item = items.front();
      items.erase(items.begin());
      if (!item) continue;
      if (item->objectName() == name && seen++ == nth) return true;
      for (QQuickItem* child : item->childItems()) items.push_back(child);
    }
    return false;
  }
};

TEST_F(ComposerSheetsTab, ACurlCommandAndAPostmanFileImportedInTheSheetLandInTheStore) {
  ASSERT_TRUE(load());
  ASSERT_TRUE(view->click("sidebarImport"));
  ASSERT_TRUE(model.sheetShown());
  EXPECT_EQ(view->property("sheetTitle", "text").toString(), "Import");

  // A command that is not curl: the reason in red, the sheet open.
  typeInto(inSheet(QStringLiteral("codeEditorInput")), QStringLiteral("wget x"));
  ASSERT_TRUE(view->click(inSheet(QStringLiteral("importOpenButton"))));
  EXPECT_TRUE(model.sheetShown());
  EXPECT_EQ(inSheet(QStringLiteral("importError"))->property("text").toString(), "The text does not start with curl.");

  // A Postman file: imported, the sheet still open.
  const std::filesystem::path file = temp.path() / "shop.postman_collection.json";
  std::ofstream(file) << postman;
  picker->answer = file.string();
  ASSERT_TRUE(view->click(inSheet(QStringLiteral("importChooseButton"))));
  EXPECT_TRUE(model.sheetShown());
  EXPECT_TRUE(inSheet(QStringLiteral("importImported"))->isVisible());
  EXPECT_EQ(inSheet(QStringLiteral("importImported"))->property("text").toString(), "Imported Shop API");
  ASSERT_EQ(store.collections().size(), 2U);
  EXPECT_EQ(store.collections()[1].allRequests().size(), 2U);

  // The command mended and opened: the sheet closes and the command is the draft.
  QQuickItem* editor = inSheet(QStringLiteral("codeEditorInput"));
  ASSERT_TRUE(editor);
  editor->setProperty("text", QString());
  typeInto(editor, QStringLiteral("curl -X PUT https://api.example/users/7 -H 'X-Team: core'"));
  ASSERT_TRUE(view->click(inSheet(QStringLiteral("importOpenButton"))));
  view->settle(100);
  EXPECT_FALSE(model.sheetShown());
  EXPECT_EQ(store.draft().method, "PUT");
  EXPECT_EQ(store.draft().url, "https://api.example/users/7");
  ASSERT_EQ(store.draft().headers.size(), 1U);
  EXPECT_EQ(store.draft().headers[0].value, "core");

  // Opened again, the sheet starts empty.
  ASSERT_TRUE(view->click("sidebarImport"));
  EXPECT_EQ(inSheet(QStringLiteral("codeEditorInput"))->property("text").toString(), "");
  EXPECT_FALSE(inSheet(QStringLiteral("importImported"))->isVisible());
  view->key(Qt::Key_Escape);
  view->settle(100);
  EXPECT_FALSE(model.sheetShown());
  EXPECT_TRUE(view->warnings().isEmpty()) << view->warnings().join('\n').toStdString();
}

TEST_F(ComposerSheetsTab, VariablesTypedIntoTheSheetsAreWhatTheNextSendCarries) {
  store.loadIfNeeded();
  ComposerRequest request;
  request.name = "Orders";
  request.url = "{{baseUrl}}/orders?page={{page}}";
  request.headers = {ComposerPair{.name = "X-Tenant", .value = "{{tenant}}"}};
  store.setDraft(request, std::nullopt);
  store.saveDraft(store.collections().front().id);
  store.setEnvironmentID(std::nullopt);
  ASSERT_TRUE(load());

  // A new environment named and given its variables in the sheet.
  model.openEnvironments();
  view->settle(100);
  const std::size_t before = store.environments().size();
  ASSERT_TRUE(view->click(inSheet(QStringLiteral("environmentAdd"))));
  ASSERT_EQ(store.environments().size(), before + 1);
  QQuickItem* name = inSheet(QStringLiteral("plainInput"));
  ASSERT_TRUE(name);
  name->setProperty("text", QString());
  typeInto(name, QStringLiteral("Loopback"));
  addRow(QStringLiteral("baseUrl"), QString::fromStdString(server.base()));
  addRow(QStringLiteral("page"), QStringLiteral("3"));
  const ComposerEnvironment loopback = store.environments().back();
  EXPECT_EQ(loopback.name, "Loopback");
  ASSERT_EQ(loopback.variables.size(), 2U);
  EXPECT_EQ(loopback.variables[0].value, server.base());
  ASSERT_TRUE(view->click("sheetDoneButton"));
  view->settle(100);
  EXPECT_FALSE(model.sheetShown());
  model.chooseEnvironment(static_cast<int>(store.environments().size()));  // after "No environment"
  ASSERT_EQ(store.environmentID(), loopback.id);

  // The collection's own variable, and one the environment overrides.
  // The sidebar's "Variables..." on the collection opens its sheet.
  const auto& rows = model.sidebar()->rowsShown();
  const auto collectionRow = std::find_if(rows.begin(), rows.end(), [](const ComposerSidebarRow& row) {
    return row.kind == ComposerSidebarRowKind::collection;
  });
  ASSERT_NE(collectionRow, rows.end());
  model.sidebar()->perform(static_cast<int>(collectionRow - rows.begin()), ComposerSidebarModel::Action::variables);
  view->settle(100);
  ASSERT_TRUE(model.sheetShown());
  EXPECT_EQ(view->property("sheetTitle", "text").toString(), "My requests variables");
  addRow(QStringLiteral("tenant"), QStringLiteral("acme"));
  addRow(QStringLiteral("page"), QStringLiteral("1"));
  view->key(Qt::Key_Escape);
  view->settle(100);
  EXPECT_FALSE(model.sheetShown());
  ASSERT_EQ(store.collections().front().variables.size(), 2U);

  store.send();
  ASSERT_TRUE(testing::processEventsUntil([&] { return store.outcome().has_value(); }));
  ASSERT_FALSE(store.outcome()->error.has_value()) << *store.outcome()->error;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].target, "/orders?page=3");
  EXPECT_EQ(requests[0].header("X-Tenant"), "acme");
  EXPECT_TRUE(view->warnings().isEmpty()) << view->warnings().join('\n').toStdString();
}

}  // namespace
}  // namespace corvane
