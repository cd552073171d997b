// The import sheet against a real store in a scratch folder: the curl command's button state,
// each failure shown in the sheet while it stays open, a command opened as the draft with its
// credential pending, and collection files (Postman, Corvane's own, broken, unreadable) chosen
// through a picker that answers without a dialog.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <string>

#include "ComposerSheetsTestSupport.hpp"
#include "corvane/app/inspector/composer/CollectionExport.hpp"
#include "corvane/app/inspector/composersheets/ComposerImportSheetModel.hpp"

namespace corvane {
namespace {

// Answers each pick with the next of its answers (none: cancelled), recording what was asked.
class AnsweringPicker final : public FilePicker {
 public:
  std::vector<std::optional<std::string>> answers;
  std::vector<std::vector<std::string>> asked;
  std::optional<std::string> pickFile(const std::vector<std::string>& mimeTypes) override {
    asked.push_back(mimeTypes);
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
};

constexpr const char* postman = R"({
  "info": {"name": "Shop API", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
  "item": [
    {"name": "Orders", "request": {"method": "GET", "url": "https://shop.example/orders",
      "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "shop-token-1", "type": "string"}]}}},
    {"name": "Empty", "request": {"method": "GET", "url": "https://shop.example/empty",
      "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "", "type": "string"}]}}}
  ]})";

struct ImportSheet : ::testing::Test {
  testing::SheetParts parts;
  std::shared_ptr<AnsweringPicker> picker = std::make_shared<AnsweringPicker>();
  int dismissals = 0;
  ComposerImportSheetModel model{&parts.store, picker, [this] { ++dismissals; }};

  std::string file(const std::string& name, const std::string& text) {
    const std::filesystem::path path = parts.temp.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  void choose(const std::optional<std::string>& path) {
    picker->answers.push_back(path);
    model.chooseFile();
  }
};

TEST_F(ImportSheet, OpenAsRequestIsOffForACommandOfOnlyWhiteSpace) {
  EXPECT_FALSE(model.canOpen());
  for (const char* blank : {" ", "\n", " \t\r\n  \n"}) {
    model.setCommand(QString::fromUtf8(blank));
    EXPECT_FALSE(model.canOpen()) << blank;
  }
  const ComposerRequest before = parts.store.draft();
  model.openAsRequest();
  EXPECT_EQ(parts.store.draft(), before);
  EXPECT_EQ(dismissals, 0);
  model.setCommand(QStringLiteral("  curl x  "));
  EXPECT_TRUE(model.canOpen());
}

TEST_F(ImportSheet, ACommandTheStoreCannotReadShowsWhyAndTheSheetStaysOpen) {
  struct Case {
    const char* command;
    const char* error;
  };
  const Case cases[] = {
      {"wget https://api.example/users", "The text does not start with curl."},
      {"curl -H 'Accept: json https://api.example", "A quote in the command is not closed."},
      {"curl -X POST -H 'Accept: application/json'", "The command has no URL."},
  };
  const ComposerRequest before = parts.store.draft();
  for (const Case& c : cases) {
    model.setCommand(QString::fromUtf8(c.command));
    model.openAsRequest();
    EXPECT_TRUE(model.errorShown()) << c.command;
    EXPECT_EQ(model.errorText(), QString::fromUtf8(c.error)) << c.command;
    EXPECT_EQ(model.command(), QString::fromUtf8(c.command));  // kept for mending
    EXPECT_FALSE(model.importedShown());
  }
  EXPECT_EQ(dismissals, 0);
  EXPECT_EQ(parts.store.draft(), before);
}

TEST_F(ImportSheet, ACommandWithACredentialBecomesTheDraftAndClosesTheSheetTheSecretWaitingForASave) {
  model.setCommand(QStringLiteral("curl -H 'Authorization: Bearer tok-123' https://api.example/users?page=2\n"));
  model.openAsRequest();
  EXPECT_EQ(dismissals, 1);
  const ComposerRequest& draft = parts.store.draft();
  EXPECT_EQ(draft.url, "https://api.example/users");
  EXPECT_FALSE(parts.store.draftSourceID());
  EXPECT_EQ(draft.auth.kind, ComposerAuthKind::bearer);
  EXPECT_TRUE(parts.store.isSecretPending(draft.auth.secretRef));
  EXPECT_FALSE(parts.secrets->secret(draft.auth.secretRef));  // not in the keyring before a save
  parts.store.saveDraft();
  ASSERT_TRUE(parts.keyringSettled());
  EXPECT_EQ(parts.secrets->secret(draft.auth.secretRef), "tok-123");
}

TEST_F(ImportSheet, APostmanFileBecomesACollectionItsNonEmptySecretsInTheKeyringAndTheSheetStaysOpen) {
  const ComposerRequest draft = parts.store.draft();
  const auto environment = parts.store.environmentID();
  QSignalSpy result(&model, &ComposerImportSheetModel::resultChanged);
  choose(file("shop.json", postman));
  ASSERT_EQ(picker->asked.size(), 1U);
  EXPECT_EQ(picker->asked[0], std::vector<std::string>{"application/json"});
  EXPECT_EQ(model.importedText(), "Imported Shop API");
  EXPECT_FALSE(model.errorShown());
  EXPECT_EQ(dismissals, 0);
  EXPECT_EQ(result.count(), 1);
  ASSERT_EQ(parts.store.collections().size(), 2U);
  const ComposerCollection& shop = parts.store.collections().back();
  EXPECT_EQ(shop.name, "Shop API");
  const std::vector<ComposerRequest> requests = shop.allRequests();
  ASSERT_EQ(requests.size(), 2U);
  ASSERT_TRUE(parts.keyringSettled());
  EXPECT_EQ(parts.secrets->secret(requests[0].auth.secretRef), "shop-token-1");
  EXPECT_FALSE(parts.secrets->secret(requests[1].auth.secretRef));  // an empty secret is not written
  // Nothing else moves.
  EXPECT_EQ(parts.store.draft(), draft);
  EXPECT_EQ(parts.store.environmentID(), environment);
  // Written to collections.json: a fresh store reads it back.
  ComposerStore again(ComposerStorage(parts.folder, parts.clock), parts.secrets);
  again.loadIfNeeded();
  EXPECT_EQ(again.collections().back().name, "Shop API");
}

TEST_F(ImportSheet, TheSameOwnCollectionFileTwiceGivesTwoCollectionsTheSecondUnderAFreshID) {
  ComposerCollection own;
  own.name = "Billing";
  ComposerRequest invoice;
  invoice.name = "Invoices";
  invoice.url = "https://billing.example/invoices";
  own.requests.push_back(invoice);
  const std::string path = file("billing.corvane-collection.json", CollectionExport{.collection = own}.encoded());
  choose(path);
  choose(path);
  EXPECT_EQ(model.importedText(), "Imported Billing");
  const auto& collections = parts.store.collections();
  ASSERT_EQ(collections.size(), 3U);
  EXPECT_EQ(collections[1].name, "Billing");
  EXPECT_EQ(collections[2].name, "Billing");
  EXPECT_EQ(collections[1].id, own.id);
  EXPECT_NE(collections[2].id, own.id);
  EXPECT_EQ(collections[2].requests.front().id, invoice.id);  // the requests keep theirs
}

TEST_F(ImportSheet, AFileThatIsNoCollectionShowsWhyAndClearsTheLastImport) {
  choose(file("shop.json", postman));
  ASSERT_TRUE(model.importedShown());
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"notes.txt", "these are notes, not JSON", "The file is not valid JSON."},
      {"other.json", R"({"hello": "world"})", "Not a Corvane or Postman v2.1 collection."},
      // An own file of another format is read as Postman, which it is not either.
      {"flow.json", R"({"format": "corvane.flow", "version": 1, "collection": {"name": "x"}})",
       "Not a Corvane or Postman v2.1 collection."},
  };
  for (const Case& c : cases) {
    choose(file(c.name, c.text));
    EXPECT_EQ(model.errorText(), QString::fromUtf8(c.error)) << c.name;
    EXPECT_FALSE(model.importedShown()) << c.name;
  }
  EXPECT_EQ(parts.store.collections().size(), 2U);
  EXPECT_EQ(dismissals, 0);
}

TEST_F(ImportSheet, AFileThatCannotBeReadShowsTheSystemsReason) {
  choose((parts.temp.path() / "gone.json").string());
  EXPECT_TRUE(model.errorShown());
  EXPECT_TRUE(model.errorText().contains(QStringLiteral("No such file"), Qt::CaseInsensitive))
      << model.errorText().toStdString();
  const std::string folder = (parts.temp.path() / "a-folder.json").string();
  std::filesystem::create_directory(folder);
  choose(folder);
  EXPECT_TRUE(model.errorShown());
  EXPECT_FALSE(model.importedShown());
}

TEST_F(ImportSheet, CancellingTheFileDialogChangesNothingNotEvenAnEarlierError) {
  model.setCommand(QStringLiteral("wget x"));
  model.openAsRequest();
  ASSERT_TRUE(model.errorShown());
  QSignalSpy result(&model, &ComposerImportSheetModel::resultChanged);
  choose(std::nullopt);
  EXPECT_EQ(result.count(), 0);
  EXPECT_EQ(model.errorText(), "The text does not start with curl.");
  EXPECT_EQ(parts.store.collections().size(), 1U);
}

TEST_F(ImportSheet, AFailingCommandAfterAFileImportShowsBothTheImportAndTheError) {
  choose(file("shop.json", postman));
  model.setCommand(QStringLiteral("curl 'https://api.example"));
  model.openAsRequest();
  EXPECT_EQ(model.importedText(), "Imported Shop API");
  EXPECT_EQ(model.errorText(), "A quote in the command is not closed.");
  EXPECT_TRUE(model.importedShown() && model.errorShown());
}

}  // namespace
}  // namespace corvane
