// The rule editor's model over a fake environment (watched programs, the newest connection of a
// program, the open panel answering what the test set), and the sheet drawn offscreen.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <deque>
#include <fstream>

#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorModel.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = InspectorRuleKind;

class FakeEditorEnvironment final : public InspectorRuleEditorEnvironment {
 public:
  std::vector<AppMatcher> watchedApps() const override { return watched; }
  std::optional<AppIdentity> latestEvent(const AppMatcher& matcher) const override {
    for (const AppIdentity& app : seen) {
      if (matcher.matches(app)) return app;
    }
    return std::nullopt;
  }
  std::optional<fs::path> chooseFile(const QString& message) override {
    panelMessages.push_back(message);
    if (answers.empty()) return std::nullopt;
    std::optional<fs::path> answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::vector<AppMatcher> watched;
  std::vector<AppIdentity> seen;
  // What the open panel gives, in turn; none stands for Cancel.
  std::deque<std::optional<fs::path>> answers;
  QStringList panelMessages;
};

AppIdentity program(std::string path) {
  AppIdentity app;
  app.path = std::move(path);
  return app;
}

InspectorRule existing(InspectorRuleAction action, bool enabled = false) {
  InspectorRule rule;
  rule.id = Uuid::random();
  rule.title = "Existing";
  rule.enabled = enabled;
  rule.action = std::move(action);
  return rule;
}

fs::path writeFile(const testing::TempFolder& folder, const std::string& name, std::size_t size) {
  const fs::path path = folder / name;
  std::ofstream(path, std::ios::binary) << std::string(size, 'a');
  return path;
}

class RuleEditorTest : public ::testing::Test {
 protected:
  // Owned by the fixture, so a view of a derived fixture goes before its model.
  InspectorRuleEditorModel* editor(InspectorRuleEditorTarget target) {
    models.push_back(std::make_unique<InspectorRuleEditorModel>(
        &environment, std::move(target), [this](const InspectorRule& rule) { saved.push_back(rule); }));
    models.back()->loadOnce();
    return models.back().get();
  }

  FakeEditorEnvironment environment;
  std::vector<InspectorRule> saved;
  testing::TempFolder folder;
  std::vector<std::unique_ptr<InspectorRuleEditorModel>> models;
};

TEST_F(RuleEditorTest, NewRuleOffersTheKindsAndSavesAFreshEnabledRule) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  EXPECT_TRUE(model->showsKindPicker());
  EXPECT_EQ(model->sheetTitle(), "New rule");
  EXPECT_EQ(model->saveTitle(), "Add rule");
  EXPECT_EQ(model->kindOptions().size(), 6);
  EXPECT_EQ(model->kindOptions()[1].toMap().value("title"), "Map local");
  QSignalSpy closed(model, &InspectorRuleEditorModel::closed);

  model->setKind(static_cast<int>(Kind::block));
  EXPECT_EQ(model->kindChip().value("label"), "Block");
  EXPECT_EQ(model->titlePrompt(), "Block");
  model->save();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0].enabled);
  EXPECT_EQ(saved[0].title, "Block");
  EXPECT_EQ(saved[0].action, InspectorRuleAction::block(403));
  EXPECT_EQ(closed.count(), 1);
  // A second press after the sheet went changes nothing.
  model->save();
  model->cancel();
  EXPECT_EQ(saved.size(), 1u);
  EXPECT_EQ(closed.count(), 1);

  auto another = editor(InspectorRuleEditorTarget::newRule());
  another->save();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_NE(saved[0].id, saved[1].id);
}

TEST_F(RuleEditorTest, EditedRuleKeepsItsKindIdAndEnabledFlag) {
  const InspectorRule rule = existing(InspectorRuleAction::slow({120, 4000}), false);
  auto model = editor(InspectorRuleEditorTarget::edit(rule));
  EXPECT_FALSE(model->showsKindPicker());
  EXPECT_EQ(model->sheetTitle(), "Edit rule");
  EXPECT_EQ(model->saveTitle(), "Save");
  EXPECT_EQ(model->kindChip().value("label"), "Slow");
  EXPECT_EQ(model->kbps(), "4000");
  model->setKind(static_cast<int>(Kind::block));
  EXPECT_EQ(model->kind(), static_cast<int>(Kind::slow));

  model->setLatency("300");
  // Shown again, the sheet keeps what was typed.
  model->loadOnce();
  EXPECT_EQ(model->latency(), "300");
  model->save();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].id, rule.id);
  EXPECT_FALSE(saved[0].enabled);
  EXPECT_EQ(saved[0].action, InspectorRuleAction::slow({300, 4000}));
}

TEST_F(RuleEditorTest, FailedSaveShowsTheProblemAndKeepsTheSheet) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  QSignalSpy closed(model, &InspectorRuleEditorModel::closed);
  model->setHost("not a host");
  model->save();
  EXPECT_TRUE(model->hasError());
  EXPECT_EQ(model->error(), "The host is not a server name pattern.");
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(closed.count(), 0);
  // The message stays while the user edits, and the next failure replaces it.
  model->setHost("api.example.com");
  EXPECT_EQ(model->error(), "The host is not a server name pattern.");
  model->setPauseRequest(false);
  model->save();
  EXPECT_EQ(model->error(), "Pause the request, the response, or both.");
  model->setPauseResponse(true);
  model->save();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].match.host, "api.example.com");
  EXPECT_EQ(saved[0].action, InspectorRuleAction::breakpoint({false, true}));
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(RuleEditorTest, CancelClosesWithoutSaving) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  QSignalSpy closed(model, &InspectorRuleEditorModel::closed);
  model->setTitle("Never saved");
  model->cancel();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(saved.empty());
}

TEST_F(RuleEditorTest, AppPickerListsWatchedProgramsAndTheRulesOwn) {
  const AppMatcher curl = AppMatcher::path("/usr/bin/curl");
  const AppMatcher firefox = AppMatcher::signedBy("org.mozilla.firefox");
  const AppMatcher gone = AppMatcher::path("/opt/old/tool");

  auto plain = editor(InspectorRuleEditorTarget::newRule());
  EXPECT_EQ(plain->appEntries(), QStringList{"Any watched app"});
  EXPECT_EQ(plain->appIndex(), 0);

  environment.watched = {curl, firefox};
  InspectorRule rule = existing(InspectorRuleAction::block(403));
  rule.match.app = gone;
  auto model = editor(InspectorRuleEditorTarget::edit(rule));
  EXPECT_EQ(model->appChoices(), (std::vector<AppMatcher>{gone, curl, firefox}));
  EXPECT_EQ(model->appIndex(), 1);
  EXPECT_EQ(model->appEntries()[0], "Any watched app");
  EXPECT_EQ(model->appEntries()[2], "curl");

  rule.match.app = firefox;
  auto watchedOne = editor(InspectorRuleEditorTarget::edit(rule));
  EXPECT_EQ(watchedOne->appChoices(), (std::vector<AppMatcher>{curl, firefox}));
  EXPECT_EQ(watchedOne->appIndex(), 2);

  // A program seen in the log is named after its program file once a connection shows it.
  const QString before = watchedOne->appLabel(firefox);
  AppIdentity seen = program("/usr/lib/firefox/firefox-bin");
  seen.signingIdentifier = "org.mozilla.firefox";
  environment.seen = {seen};
  EXPECT_NE(watchedOne->appLabel(firefox), before);
  EXPECT_EQ(watchedOne->appLabel(firefox), "firefox-bin");

  watchedOne->setAppIndex(0);
  watchedOne->save();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].match.app, std::nullopt);
}

TEST_F(RuleEditorTest, MethodPickerSetsTheMethodAndKeepsAnUnlistedOne) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  EXPECT_EQ(model->methodEntries(), (QStringList{"Any", "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"}));
  model->setMethodIndex(2);
  EXPECT_EQ(model->draft().method, "POST");
  model->setMethodIndex(0);
  EXPECT_EQ(model->draft().method, "");

  InspectorRule rule = existing(InspectorRuleAction::block(403));
  rule.match.method = "purge";
  auto edited = editor(InspectorRuleEditorTarget::edit(rule));
  EXPECT_EQ(edited->methodEntries().back(), "PURGE");
  EXPECT_EQ(edited->methodIndex(), 8);
}

TEST_F(RuleEditorTest, SwitchingKindsKeepsEveryFormsInput) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  model->setKind(static_cast<int>(Kind::slow));
  model->setKbps("240");
  model->setKind(static_cast<int>(Kind::mapLocal));
  environment.answers = {writeFile(folder, "page.html", 10)};
  model->setHeadersText("X-A: 1");
  model->chooseFile();
  model->setKind(static_cast<int>(Kind::block));
  model->setBlockStatus("451");
  model->setKind(static_cast<int>(Kind::slow));
  EXPECT_EQ(model->kbps(), "240");
  model->setKind(static_cast<int>(Kind::mapLocal));
  EXPECT_EQ(model->fileName(), "page.html");
  EXPECT_EQ(model->headersText(), "X-A: 1\nContent-Type: text/html; charset=utf-8");
}

TEST_F(RuleEditorTest, ChosenFileBecomesTheBodyUpToTheLimit) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  model->setKind(static_cast<int>(Kind::mapLocal));
  model->setBodyText("typed before");

  environment.answers = {writeFile(folder, "exact.json", InspectorRuleDraft::maxBodyBytes)};
  model->chooseFile();
  ASSERT_EQ(environment.panelMessages.size(), 1);
  EXPECT_EQ(environment.panelMessages[0], "The file's content is stored in the rule, at most 2 MB.");
  EXPECT_TRUE(model->hasFile());
  EXPECT_EQ(model->fileName(), "exact.json");
  EXPECT_EQ(model->draft().fileData->size(), InspectorRuleDraft::maxBodyBytes);
  EXPECT_EQ(model->fileSizeLine(), "2.1 MB from the file, stored in the rule");
  // The default headers' Content-Type stays the only one.
  EXPECT_EQ(model->headersText(), "Content-Type: application/json");

  // A file one byte larger leaves the body as it was.
  environment.answers = {writeFile(folder, "over.bin", InspectorRuleDraft::maxBodyBytes + 1)};
  model->chooseFile();
  EXPECT_EQ(model->error(), "over.bin is larger than 2 MB.");
  EXPECT_EQ(model->fileName(), "exact.json");

  // Cancelling the panel changes nothing, not even the message.
  environment.answers = {std::nullopt};
  model->chooseFile();
  EXPECT_EQ(model->error(), "over.bin is larger than 2 MB.");

  // Neither a missing file nor a folder can be read.
  environment.answers = {folder / "missing.json", folder.path()};
  model->chooseFile();
  EXPECT_EQ(model->error(), "missing.json could not be read.");
  model->chooseFile();
  EXPECT_EQ(model->error().toStdString(), folder.path().filename().string() + " could not be read.");
  EXPECT_EQ(model->fileName(), "exact.json");

  // A good choice clears the message; "Use text instead" brings back what was typed.
  environment.answers = {writeFile(folder, "small.txt", 3)};
  model->chooseFile();
  EXPECT_FALSE(model->hasError());
  model->save();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].action.as<LocalAnswer>()->body, std::vector<std::uint8_t>(3, 'a'));
  EXPECT_EQ(saved[0].action.as<LocalAnswer>()->fileName, "small.txt");

  auto again = editor(InspectorRuleEditorTarget::newRule());
  again->setBodyText("typed before");
  environment.answers = {writeFile(folder, "b.json", 2)};
  again->chooseFile();
  again->useTextInstead();
  EXPECT_FALSE(again->hasFile());
  EXPECT_EQ(again->bodyText(), "typed before");
}

TEST_F(RuleEditorTest, ChosenFileAddsItsContentTypeOnlyWhenThereIsNone) {
  struct Case {
    std::string headers;
    std::string file;
    std::string expected;
  } cases[] = {
      {"", "page.html", "Content-Type: text/html; charset=utf-8"},
      {"X-A: 1", "logo.PNG", "X-A: 1\nContent-Type: image/png"},
      {"content-type: text/plain", "page.html", "content-type: text/plain"},
      {"Content-Type: application/json", "pic.webp", "Content-Type: application/json"},
      {"", "archive.gz", ""},
  };
  for (const Case& c : cases) {
    auto model = editor(InspectorRuleEditorTarget::newRule());
    model->setHeadersText(QString::fromStdString(c.headers));
    environment.answers = {writeFile(folder, c.file, 4)};
    model->chooseFile();
    EXPECT_EQ(model->headersText().toStdString(), c.expected) << c.file;
  }
}

TEST_F(RuleEditorTest, RewriteChangesAreAddedEditedAndRemoved) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  model->setKind(static_cast<int>(Kind::rewrite));
  EXPECT_FALSE(model->hasOperations());
  model->addOperation();
  model->addOperation();
  ASSERT_EQ(model->operations()->count(), 2);
  const QVariantMap first = model->operations()->get(0);
  EXPECT_EQ(first.value("side"), 0);
  EXPECT_EQ(first.value("type"), 0);
  EXPECT_EQ(first.value("first"), "");
  EXPECT_EQ(first.value("firstLabel"), "Header");
  EXPECT_EQ(first.value("secondLabel"), "Value");
  const QString one = first.value("key").toString();
  const QString two = model->operations()->get(1).value("key").toString();

  model->setOperationType(one, 1);
  model->setOperationFirst(one, "Cookie");
  model->setOperationSecond(one, "kept while hidden");
  EXPECT_EQ(model->operations()->get(0).value("secondLabel"), "");
  model->setOperationType(one, 3);
  EXPECT_EQ(model->operations()->get(0).value("firstLabel"), "Find");
  EXPECT_EQ(model->operations()->get(0).value("secondLabel"), "Replace with");
  EXPECT_EQ(model->operations()->get(0).value("second"), "kept while hidden");
  model->setOperationSide(two, 1);
  model->setOperationFirst(two, "X-Served-By");
  model->setOperationSecond(two, "test");

  model->removeOperation(one);
  ASSERT_EQ(model->operations()->count(), 1);
  EXPECT_EQ(model->operations()->get(0).value("key"), two);
  model->save();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].action, InspectorRuleAction::rewrite(
                                 {{RewriteSide::response, RewriteOperation::Op::setHeader("X-Served-By", "test")}}));
  model->removeOperation(two);
  EXPECT_FALSE(model->hasOperations());
}

TEST_F(RuleEditorTest, SlowPresetsWriteBothFields) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  ASSERT_EQ(model->presets().size(), 4);
  EXPECT_EQ(model->presets()[3], "Latency only: 1000 ms");
  model->applyPreset(3);
  EXPECT_EQ(model->kbps(), "0");
  EXPECT_EQ(model->latency(), "1000");
  model->applyPreset(1);
  EXPECT_EQ(model->kbps(), "240");
  EXPECT_EQ(model->latency(), "400");
}

TEST_F(RuleEditorTest, SignalsOnlyWhenSomethingChanged) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  QSignalSpy changed(model, &InspectorRuleEditorModel::changed);
  model->setHost("");
  model->setKind(static_cast<int>(Kind::breakpoint));
  EXPECT_EQ(changed.count(), 0);
  model->setHost("a.example.com");
  EXPECT_EQ(changed.count(), 1);
}

// The sheet offscreen: what each kind's form shows, and the keys.
class RuleEditorViewTest : public RuleEditorTest {
 protected:
  bool show(InspectorRuleEditorModel& model) {
    return view.load(QStringLiteral("Corvane.Inspector.Ruleeditor"), QStringLiteral("InspectorRuleEditor"),
                     {{"model", QVariant::fromValue<QObject*>(&model)}});
  }
  bool visible(const QString& name) {
    QQuickItem* item = view.find(name);
    return item != nullptr && item->isVisible();
  }
  QString text(const QString& name) { return view.property(name, "text").toString(); }
  // Events run, then a frame drawn: layouts place their items when a frame is polished, so a
  // click after a change of form finds its button where it is shown.
  void redraw() {
    view.settle();
    view.grabImage();
  }

  testing::ViewHarness view;
};

TEST_F(RuleEditorViewTest, EachKindShowsItsOwnForm) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  ASSERT_TRUE(show(*model));
  const QStringList forms{"breakpointForm", "mapLocalForm", "mapRemoteForm", "rewriteForm", "slowForm", "blockForm"};
  const QStringList chips{"Breakpoint", "Map local", "Map remote", "Rewrite", "Slow", "Block"};
  for (int kind = 0; kind < forms.size(); ++kind) {
    ASSERT_TRUE(view.click(QStringLiteral("segment%1").arg(kind))) << kind;
    redraw();
    EXPECT_EQ(model->kind(), kind);
    for (int other = 0; other < forms.size(); ++other) {
      EXPECT_EQ(visible(forms[other]), other == kind) << forms[other].toStdString() << " for " << kind;
    }
    EXPECT_EQ(view.property("kindChip", "look").toMap().value("label"), chips[kind]);
  }
  EXPECT_EQ(text("sheetTitle"), "New rule");
  EXPECT_EQ(text("saveButton"), "Add rule");
}

TEST_F(RuleEditorViewTest, FormsShowTheirFieldsAndFollowTheModel) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  ASSERT_TRUE(show(*model));

  EXPECT_TRUE(visible("pauseRequestCheck"));
  ASSERT_TRUE(view.click("pauseResponseCheck"));
  EXPECT_TRUE(model->pauseResponse());

  model->setKind(static_cast<int>(Kind::mapLocal));
  redraw();
  EXPECT_EQ(text("headersInput"), "Content-Type: application/json");
  EXPECT_TRUE(visible("bodyBox"));
  EXPECT_FALSE(visible("fileSizeLine"));
  environment.answers = {writeFile(folder, "answer.json", 1500)};
  ASSERT_TRUE(view.click("chooseFileButton"));
  redraw();
  EXPECT_FALSE(visible("bodyBox"));
  EXPECT_TRUE(visible("fileSizeLine"));
  EXPECT_EQ(text("fileSizeLine"), "1.5 kB from the file, stored in the rule");
  EXPECT_EQ(text("fileNameText"), "answer.json");
  ASSERT_TRUE(view.click("useTextButton"));
  redraw();
  EXPECT_TRUE(visible("bodyBox"));
  // A cancelled panel leaves the typed body.
  ASSERT_TRUE(view.click("chooseFileButton"));
  EXPECT_EQ(environment.panelMessages.size(), 2);
  EXPECT_FALSE(model->hasFile());

  model->setKind(static_cast<int>(Kind::rewrite));
  redraw();
  EXPECT_TRUE(visible("changesHint"));
  ASSERT_TRUE(view.click("addChangeButton"));
  redraw();
  EXPECT_FALSE(visible("changesHint"));
  EXPECT_TRUE(visible("changeSecond0"));
  model->setOperationType(model->operations()->get(0).value("key").toString(), 1);
  redraw();
  EXPECT_FALSE(visible("changeSecond0"));
  model->setOperationType(model->operations()->get(0).value("key").toString(), 3);
  redraw();
  EXPECT_TRUE(visible("changeSecond0"));
  EXPECT_EQ(view.property("changeSecond0", "prompt").toString(), "Replace with");
  ASSERT_TRUE(view.click("removeChange0"));
  redraw();
  EXPECT_TRUE(visible("changesHint"));

  model->setKind(static_cast<int>(Kind::slow));
  redraw();
  model->applyPreset(2);
  redraw();
  EXPECT_EQ(view.property("kbpsField", "text").toString(), "4000");
  EXPECT_EQ(view.property("latencyField", "text").toString(), "120");
}

TEST_F(RuleEditorViewTest, TypingEditsTheDraft) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  ASSERT_TRUE(show(*model));
  QQuickItem* input = nullptr;
  for (QQuickItem* child : view.find("hostField")->childItems()) {
    if (child->objectName() == "wellInput") input = child;
  }
  ASSERT_NE(input, nullptr);
  input->forceActiveFocus();
  view.type("api.example.com");
  redraw();
  EXPECT_EQ(model->host(), "api.example.com");
}

TEST_F(RuleEditorViewTest, AProblemIsShownInTheFooter) {
  auto model = editor(InspectorRuleEditorTarget::newRule());
  ASSERT_TRUE(show(*model));
  EXPECT_FALSE(visible("errorText"));
  model->setKind(static_cast<int>(Kind::mapRemote));
  ASSERT_TRUE(view.click("saveButton"));
  redraw();
  EXPECT_TRUE(visible("errorText"));
  EXPECT_EQ(text("errorText"), "Enter a server like https://staging.example.com.");
  EXPECT_TRUE(saved.empty());
}

TEST_F(RuleEditorViewTest, CtrlReturnSavesAndEscapeCancels) {
  const InspectorRule rule = existing(InspectorRuleAction::block(451), true);
  auto model = editor(InspectorRuleEditorTarget::edit(rule));
  ASSERT_TRUE(show(*model));
  EXPECT_FALSE(visible("kindPicker"));
  EXPECT_EQ(text("saveButton"), "Save");
  EXPECT_EQ(view.property("blockStatusField", "text").toString(), "451");
  view.key(Qt::Key_Return, Qt::ControlModifier);
  redraw();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], rule);

  auto other = editor(InspectorRuleEditorTarget::newRule());
  testing::ViewHarness second;
  ASSERT_TRUE(second.load(QStringLiteral("Corvane.Inspector.Ruleeditor"), QStringLiteral("InspectorRuleEditor"),
                          {{"model", QVariant::fromValue<QObject*>(other)}}));
  QSignalSpy closed(other, &InspectorRuleEditorModel::closed);
  second.key(Qt::Key_Escape);
  second.settle();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(saved.size(), 1u);
}

}  // namespace
}  // namespace corvane
