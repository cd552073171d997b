// The code export sheet over the real store: the stored language and "Keep {{variables}}", the
// secret's three ways into the code, the note, a draft that cannot be prepared, and "Copy".

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <chrono>
#include <functional>
#include <vector>

#include "ComposerSheetsTestSupport.hpp"
#include "corvane/app/inspector/composersheets/CodeExportSheetModel.hpp"

namespace corvane {
namespace {

using Language = CodeExport::Language;

// The copy button's resets, run when the test says.
struct ManualLater {
  struct Pending {
    std::chrono::milliseconds delay;
    std::function<void()> action;
  };
  std::vector<Pending> pending;
  PaneLater later() {
    return [this](std::chrono::milliseconds delay, std::function<void()> action) {
      pending.push_back({delay, std::move(action)});
    };
  }
};

struct CodeExportSheetTest : ::testing::Test, testing::SheetParts {
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(temp.path() / "defaults.json", clock);
  ManualLater later;

  std::unique_ptr<CodeExportSheetModel> sheet() {
    return std::make_unique<CodeExportSheetModel>(&store, defaults, later.later());
  }

  // A draft on {{baseUrl}} with the kind's stored secret; the environment gives baseUrl.
  void draftWith(ComposerAuthKind kind, std::string_view secret = "s3cr3t-value") {
    store.addEnvironment("dev");
    ComposerEnvironment dev = store.environments().back();
    dev.variables = {{Uuid::random(), "baseUrl", "http://api.test", true}};
    store.updateEnvironment(dev);
    store.setEnvironmentID(dev.id);
    ComposerRequest request;
    request.name = "List items";
    request.url = "{{baseUrl}}/items";
    request.auth.kind = kind;
    request.auth.username = "ada";
    request.auth.headerName = "X-API-Key";
    store.setDraft(request, std::nullopt);
    if (kind != ComposerAuthKind::none) store.setSecret(std::string(secret), request.auth.secretRef);
  }
};

TEST_F(CodeExportSheetTest, AFreshSystemOpensOnCurlWithBothOptionsOffAndTitlesTheDraft) {
  auto model = sheet();
  EXPECT_EQ(model->title(), "Code for New request");
  EXPECT_EQ(model->language(), Language::curl);
  EXPECT_EQ(model->languageIndex(), 0);
  EXPECT_FALSE(model->keepVariables());
  EXPECT_FALSE(model->includeSecrets());
  EXPECT_FALSE(model->showsIncludeSecret()) << "a draft without authentication";
  EXPECT_FALSE(model->showsNote());
  EXPECT_TRUE(model->code().startsWith("curl")) << model->code().toStdString();
  EXPECT_EQ(model->copyTitle(), "Copy");
  std::vector<QString> titles;
  for (const QVariant& row : model->languages()) titles.push_back(row.toMap().value("title").toString());
  EXPECT_EQ(titles,
            (std::vector<QString>{"cURL", "JavaScript fetch", "Python requests", "Swift URLSession", "Go net/http"}));
  EXPECT_EQ(model->width(), 760);
  EXPECT_EQ(model->height(), 540);
}

TEST_F(CodeExportSheetTest, TheOptionsDecideWhereTheSecretAndVariablesStand) {
  struct Case {
    ComposerAuthKind kind;
    bool keep;
    bool include;
    bool showsInclude;
    // The variable the note names; "" for no note.
    std::string noteVariable;
    bool secretInCode;
    std::string inCode;
  };
  const Case cases[] = {
      {ComposerAuthKind::bearer, false, false, true, "TOKEN", false, "http://api.test/items"},
      {ComposerAuthKind::bearer, false, true, true, "", true, "http://api.test/items"},
      {ComposerAuthKind::bearer, true, false, false, "", false, "{{token}}"},
      // "Include secret" is hidden and changes nothing while variables are kept.
      {ComposerAuthKind::bearer, true, true, false, "", false, "{{baseUrl}}/items"},
      {ComposerAuthKind::basic, false, false, true, "PASSWORD", false, "ada"},
      {ComposerAuthKind::apiKey, false, false, true, "API_KEY", false, "X-API-Key"},
      {ComposerAuthKind::none, false, false, false, "", false, "http://api.test/items"},
      {ComposerAuthKind::none, true, false, false, "", false, "{{baseUrl}}/items"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + (c.keep ? " keep" : "") + (c.include ? " include" : ""));
    draftWith(c.kind);
    auto model = sheet();
    model->setKeepVariables(c.keep);
    model->setIncludeSecrets(c.include);
    model->setLanguage(Language::python);
    EXPECT_EQ(model->showsIncludeSecret(), c.showsInclude);
    const std::string code = model->code().toStdString();
    EXPECT_EQ(code.find("s3cr3t-value") != std::string::npos, c.secretInCode) << code;
    EXPECT_NE(code.find(c.inCode), std::string::npos) << code;
    if (c.noteVariable.empty()) {
      EXPECT_FALSE(model->showsNote()) << model->note().toStdString();
    } else {
      EXPECT_EQ(model->note().toStdString(), "The secret is not in this code. Set " + c.noteVariable +
                                                 " in the environment; the code reads os.environ[\"" + c.noteVariable +
                                                 "\"].");
      EXPECT_NE(code.find("os.environ[\"" + c.noteVariable + "\"]"), std::string::npos) << code;
    }
  }
}

TEST_F(CodeExportSheetTest, TheLanguageAndKeepVariablesOutliveTheSheetAndIncludeSecretDoesNot) {
  draftWith(ComposerAuthKind::bearer);
  {
    auto model = sheet();
    model->selectLanguage(4);
    model->setKeepVariables(true);
    model->setIncludeSecrets(true);
    EXPECT_EQ(model->language(), Language::go);
  }
  EXPECT_EQ(defaults->stringValue(codeLanguageKey), std::optional<std::string>("go"));
  EXPECT_EQ(defaults->boolValue(exportKeepVariablesKey), std::optional<bool>(true));
  auto again = sheet();
  EXPECT_EQ(again->language(), Language::go);
  EXPECT_EQ(again->languageIndex(), 4);
  EXPECT_TRUE(again->keepVariables());
  EXPECT_FALSE(again->includeSecrets());
  again->selectLanguage(5);
  again->selectLanguage(-1);
  EXPECT_EQ(again->language(), Language::go) << "no such tab";

  // A stored name this program does not know reads as a fresh system's choice.
  (void)defaults->setString(codeLanguageKey, "cobol");
  EXPECT_EQ(sheet()->language(), Language::curl);
}

TEST_F(CodeExportSheetTest, SwitchingTheLanguageChangesOnlyTheCodeAndTheNotesReadExpression) {
  draftWith(ComposerAuthKind::bearer);
  auto model = sheet();
  const struct {
    Language language;
    std::string read;
  } reads[] = {{Language::curl, "$TOKEN"},
               {Language::javascript, "process.env.TOKEN"},
               {Language::python, "os.environ[\"TOKEN\"]"},
               {Language::swift, "ProcessInfo.processInfo.environment[\"TOKEN\"]"},
               {Language::go, "os.Getenv(\"TOKEN\")"}};
  QString previous;
  for (const auto& r : reads) {
    model->setLanguage(r.language);
    EXPECT_EQ(model->note().toStdString(),
              "The secret is not in this code. Set TOKEN in the environment; the code reads " + r.read + ".");
    EXPECT_NE(model->code(), previous);
    previous = model->code();
  }
}

TEST_F(CodeExportSheetTest, TheCodeFollowsTheDraftAndItsVariablesAtOnce) {
  draftWith(ComposerAuthKind::none);
  auto model = sheet();
  int changes = 0;
  QObject::connect(model.get(), &CodeExportSheetModel::changed, [&] { ++changes; });
  store.editDraft([](ComposerRequest& r) { r.url = "{{baseUrl}}/orders"; });
  EXPECT_NE(model->code().indexOf("http://api.test/orders"), -1) << model->code().toStdString();
  ComposerEnvironment dev = store.environments().back();
  dev.variables[0].value = "http://other.test";
  store.updateEnvironment(dev);
  EXPECT_NE(model->code().indexOf("http://other.test/orders"), -1) << model->code().toStdString();
  store.setEnvironmentID(std::nullopt);
  EXPECT_NE(model->code().indexOf("{{baseUrl}}/orders"), -1) << "an undefined variable stays as written";
  EXPECT_GE(changes, 3);
}

TEST_F(CodeExportSheetTest, ADraftThatCannotBePreparedSaysSoAndCannotBeCopied) {
  ComposerRequest grpc;
  grpc.kind = ComposerRequestKind::grpc;
  store.setDraft(grpc, std::nullopt);
  auto model = sheet();
  EXPECT_EQ(model->code(), "The request cannot be prepared. Check the URL and files.");
  EXPECT_FALSE(model->canCopy());
  EXPECT_FALSE(model->showsNote());
  QGuiApplication::clipboard()->setText("kept");
  model->copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
  EXPECT_FALSE(model->copied());
  // The options stay usable, and a draft that can be prepared shows its code at once.
  model->setKeepVariables(true);
  store.setDraft(ComposerRequest{}, std::nullopt);
  EXPECT_TRUE(model->canCopy());
  EXPECT_TRUE(model->code().startsWith("curl"));
}

TEST_F(CodeExportSheetTest, ASecretStillBeingReadIsSaidSoAndTheCodeFollowsOnceItIsIn) {
  ComposerRequest request;
  request.name = "Me";
  request.url = "http://api.test/me";
  request.auth.kind = ComposerAuthKind::bearer;
  ASSERT_TRUE(secrets->setSecret(std::string("kept-elsewhere"), request.auth.secretRef));
  store.setDraft(request, std::nullopt);
  auto model = sheet();
  EXPECT_TRUE(model->canCopy()) << "the secret is not needed while it is read from an environment variable";
  model->setIncludeSecrets(true);
  EXPECT_EQ(model->code(), "Reading the stored secret...");
  EXPECT_FALSE(model->canCopy());
  ASSERT_TRUE(keyringSettled());
  EXPECT_TRUE(model->canCopy());
  EXPECT_NE(model->code().indexOf("Bearer kept-elsewhere"), -1) << model->code().toStdString();
}

TEST_F(CodeExportSheetTest, CopyPutsTheCodeOnTheClipboardAndEachCopysOwnResetEndsCopied) {
  draftWith(ComposerAuthKind::bearer);
  auto model = sheet();
  model->copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), model->code());
  EXPECT_EQ(model->copyTitle(), "Copied");
  // Pressed again a second later: the first copy's reset still ends "Copied" 1.5 s after it.
  model->copy();
  ASSERT_EQ(later.pending.size(), 2u);
  EXPECT_EQ(later.pending[0].delay, std::chrono::milliseconds(1500));
  later.pending[0].action();
  EXPECT_EQ(model->copyTitle(), "Copy");
  later.pending[1].action();
  EXPECT_EQ(model->copyTitle(), "Copy");
}

}  // namespace
}  // namespace corvane
