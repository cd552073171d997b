// The tab editors' models over a real store: authentication with its secret kept pending or in the
// keyring, the body's kinds, JSON status, Pretty and multipart files, the checks' entry lines and
// rows, and the settings pane's time-out in the user's locale.

#include "EditorFixture.hpp"
#include "corvane/app/inspector/composereditor/ComposerSettingsPaneModel.hpp"
#include "corvane/app/inspector/data/SecretsDetector.hpp"

namespace corvane {
namespace {

using testing::EditorFixture;

int kindIndex(ComposerAuthKind kind) { return static_cast<int>(kind); }

TEST_F(EditorFixture, AuthSecretWaitsForTheFirstSaveThenGoesStraightToTheKeyring) {
  ComposerAuthEditorModel& auth = *editor->auth();
  EXPECT_FALSE(auth.hasSecret());
  EXPECT_EQ(auth.noneLine(), "No Authorization header is added.");
  auth.chooseKind(kindIndex(ComposerAuthKind::bearer));
  EXPECT_EQ(auth.secretTitle(), "Token");
  EXPECT_EQ(auth.secretPlaceholder(), "token or {{variable}}");
  auth.setSecret("{{token}}");
  const std::string ref = draft().auth.secretRef;
  EXPECT_EQ(keyring->secret(ref), std::nullopt);
  EXPECT_EQ(auth.secret(), "{{token}}");
  editor->save();
  settleKeyring();
  EXPECT_EQ(keyring->secret(ref), "{{token}}");

  // Saved: each change is written at once; emptying removes the item.
  auth.setSecret("abc");
  EXPECT_EQ(auth.secret(), "abc");
  settleKeyring();
  EXPECT_EQ(keyring->secret(ref), "abc");
  auth.setSecret("");
  settleKeyring();
  EXPECT_EQ(keyring->secret(ref).value_or(""), "");
  EXPECT_EQ(auth.secret(), "");
}

InspectorSession capturedWith(std::vector<HTTPHeader> headers) {
  InspectorSession s;
  s.sequence = 3;
  s.scheme = "https";
  s.serverName = "api.example.org";
  s.request = HTTPRequestRecord{"GET", "/v1/me", "HTTP/1.1", std::move(headers), CapturedBody{}};
  return s;
}

TEST_F(EditorFixture, AuthSaysWhenAMaskedCaptureLeftItsCredentialBehind) {
  ComposerAuthEditorModel& auth = *editor->auth();
  const std::string masked = "ghp_" + std::string(secretMask);
  ASSERT_TRUE(store->openCapture(capturedWith({{"Authorization", "Bearer " + masked}})));
  EXPECT_EQ(auth.kindIndex(), kindIndex(ComposerAuthKind::bearer));
  EXPECT_EQ(auth.secret(), "");
  EXPECT_EQ(auth.withheldNote(),
            "The token was masked in the Inspector, so it was not handed over and none is sent. Enter it here, or "
            "reveal it in the Inspector and open the request again.");
  EXPECT_EQ(auth.withheldInk(), Tone::Amber);
  auth.chooseKind(kindIndex(ComposerAuthKind::basic));
  EXPECT_TRUE(auth.withheldNote().startsWith("The password was masked in the Inspector"))
      << auth.withheldNote().toStdString();
  // Once the user enters the value, nothing is missing.
  auth.setSecret("typed");
  EXPECT_EQ(auth.withheldNote(), "");

  // A masked key in a header of its own: no credential kind, the row left off and empty.
  ASSERT_TRUE(store->openCapture(capturedWith({{"X-Api-Key", "sk-ant-" + std::string(secretMask)}})));
  EXPECT_FALSE(auth.hasSecret());
  EXPECT_EQ(auth.withheldNote(),
            "Values masked in the Inspector were not handed over; their rows are switched off and empty. Fill them "
            "in, or reveal them in the Inspector and open the request again.");
  ASSERT_EQ(draft().headers.size(), 1u);
  EXPECT_EQ(draft().headers[0].value, "");
  EXPECT_FALSE(draft().headers[0].enabled);

  // A capture shown as captured, or any other draft, has nothing to say.
  ASSERT_TRUE(store->openCapture(capturedWith({{"Authorization", "Bearer plain-token-1"}})));
  EXPECT_EQ(auth.secret(), "plain-token-1");
  EXPECT_EQ(auth.withheldNote(), "");
  ASSERT_TRUE(store->openCapture(capturedWith({{"Authorization", "Bearer " + masked}})));
  EXPECT_NE(auth.withheldNote(), "");
  store->newRequest(ComposerRequestKind::http);
  store->editDraft([](ComposerRequest& r) { r.auth.kind = ComposerAuthKind::bearer; });
  EXPECT_EQ(auth.withheldNote(), "");
}

TEST_F(EditorFixture, AuthKindsShareOneSecretAndKeepTheirFields) {
  ComposerAuthEditorModel& auth = *editor->auth();
  auth.chooseKind(kindIndex(ComposerAuthKind::bearer));
  auth.setSecret("s3cret");
  auth.chooseKind(kindIndex(ComposerAuthKind::basic));
  EXPECT_TRUE(auth.showsUsername());
  EXPECT_EQ(auth.username(), "");
  EXPECT_EQ(auth.secretTitle(), "Password");
  EXPECT_EQ(auth.secret(), "s3cret");
  auth.chooseKind(kindIndex(ComposerAuthKind::apiKey));
  EXPECT_TRUE(auth.showsHeaderName());
  EXPECT_EQ(auth.headerName(), "X-API-Key");
  EXPECT_EQ(auth.secretTitle(), "Key");
  EXPECT_EQ(editor->tabs()[2].toMap().value("title").toString(), "Auth API key header");
  // The in-memory keyring of tests says so; the caption always names where the secret is.
  EXPECT_TRUE(auth.caption().startsWith("The secret is kept in memory only, never in the collection file."));
  // A new draft shows its own (empty) secret.
  store->newRequest(ComposerRequestKind::http);
  EXPECT_EQ(auth.kindIndex(), kindIndex(ComposerAuthKind::none));
  store->editDraft([](ComposerRequest& r) { r.auth.kind = ComposerAuthKind::bearer; });
  EXPECT_EQ(auth.secret(), "");
}

TEST_F(EditorFixture, AuthCaptionNamesTheKeyringOrTheFiles) {
  const struct {
    ComposerSecretPlace place;
    const char* start;
  } cases[] = {
      {ComposerSecretPlace::keyring, "The secret is kept in your keyring, never in the collection file."},
      {ComposerSecretPlace::files, "This session has no keyring, so the secret is kept in a private file of yours"},
  };
  for (const auto& c : cases) {
    struct Placed final : ComposerSecretStore {
      ComposerSecretPlace where;
      explicit Placed(ComposerSecretPlace p) : where(p) {}
      ComposerSecretPlace place() const override { return where; }
      std::optional<std::string> secret(std::string_view) const override { return std::nullopt; }
      std::expected<void, std::string> setSecret(const std::optional<std::string>&, std::string_view) override {
        return {};
      }
    };
    ComposerStore placed(ComposerStorage(temp.path() / "placed", clock), std::make_shared<Placed>(c.place));
    ComposerAuthEditorModel auth(&placed);
    auth.chooseKind(kindIndex(ComposerAuthKind::bearer));
    EXPECT_TRUE(auth.caption().startsWith(c.start)) << auth.caption().toStdString();
  }
}

TEST_F(EditorFixture, BodyStatusPrettyAndKinds) {
  ComposerBodyEditorModel& body = *editor->body();
  body.chooseKind(static_cast<int>(ComposerBodyKind::json));
  EXPECT_EQ(body.editor(), ComposerBodyEditorModel::Editor::Code);
  EXPECT_TRUE(body.showsJsonTools());
  const struct {
    const char* text;
    bool shown;
    Tone ink;
    bool pretty;
  } cases[] = {
      {"", false, Tone::Success, false},       {"   ", false, Tone::Success, false},
      {"{\"a\": 1,}", true, Tone::Red, false}, {"{\"id\": {{id}}}", true, Tone::Success, false},
      {"42", true, Tone::Success, true},
  };
  for (const auto& c : cases) {
    body.setText(c.text);
    body.flush();
    EXPECT_EQ(body.showsStatus(), c.shown) << c.text;
    EXPECT_EQ(body.statusInk(), c.ink) << c.text;
    EXPECT_EQ(body.prettyEnabled(), c.pretty) << c.text;
  }
  body.pretty();
  EXPECT_EQ(draft().body.text, "42");
  body.setText("{\"items\":[],\"meta\":{}}");
  body.flush();
  body.pretty();
  EXPECT_EQ(draft().body.text, "{\n  \"items\": [],\n  \"meta\": {}\n}");

  // Raw keeps the text; form shows its own fields; GraphQL shows only the query and variables.
  body.chooseKind(static_cast<int>(ComposerBodyKind::raw));
  EXPECT_TRUE(body.showsContentType());
  EXPECT_EQ(body.text(), QString::fromStdString(draft().body.text));
  EXPECT_FALSE(body.text().isEmpty());
  body.chooseKind(static_cast<int>(ComposerBodyKind::form));
  EXPECT_EQ(body.editor(), ComposerBodyEditorModel::Editor::Form);
  EXPECT_EQ(body.form()->variables(), nullptr);
  body.chooseKind(static_cast<int>(ComposerBodyKind::json));
  store->editDraft([](ComposerRequest& r) { r.kind = ComposerRequestKind::graphql; });
  EXPECT_EQ(body.editor(), ComposerBodyEditorModel::Editor::GraphQL);
  EXPECT_FALSE(body.showsHeader());
  body.setGraphQLVariables("42");
  EXPECT_TRUE(body.variablesInvalid());
  body.setGraphQLVariables("{\"id\": {{id}}");
  EXPECT_FALSE(body.variablesInvalid());
}

TEST_F(EditorFixture, MultipartPartsKeepTheChosenPath) {
  MultipartTableModel& parts = *editor->body()->parts();
  picker->answer = std::nullopt;
  parts.addFile();
  EXPECT_TRUE(draft().body.parts.empty());
  picker->answer = "/home/ada/reports/q3 summary.pdf";
  parts.addFile();
  ASSERT_EQ(draft().body.parts.size(), 1U);
  const ComposerPart part = draft().body.parts[0];
  EXPECT_EQ(part.name, "file");
  EXPECT_EQ(part.filePath, "/home/ada/reports/q3 summary.pdf");
  EXPECT_EQ(parts.data(parts.index(0), MultipartTableModel::FileNameRole).toString(), "q3 summary.pdf");
  EXPECT_EQ(parts.data(parts.index(0), MultipartTableModel::FilePathRole).toString(),
            "/home/ada/reports/q3 summary.pdf");
  const QString key = QString::fromStdString(part.id.text());
  parts.useText(key);
  EXPECT_EQ(draft().body.parts[0].filePath, std::nullopt);
  EXPECT_EQ(draft().body.parts[0].name, "file");
  EXPECT_EQ(draft().body.parts[0].value, "");
  // Choosing a file for a text part keeps its name and value; cancelling changes nothing.
  parts.setValue(key, "typed");
  picker->answer = std::nullopt;
  parts.chooseFile(key);
  EXPECT_EQ(draft().body.parts[0].filePath, std::nullopt);
  picker->answer = "/tmp/a.bin";
  parts.chooseFile(key);
  EXPECT_EQ(draft().body.parts[0].filePath, "/tmp/a.bin");
  EXPECT_EQ(draft().body.parts[0].value, "typed");
  parts.addField();
  EXPECT_EQ(draft().body.parts.size(), 2U);
  EXPECT_EQ(draft().body.parts[1].filePath, std::nullopt);
  parts.remove(key);
  EXPECT_EQ(draft().body.parts.size(), 1U);
}

TEST_F(EditorFixture, ChecksAreTypedAsLines) {
  ComposerChecksEditorModel& checks = *editor->checks();
  checks.setCheckLine("status == 201");
  checks.addCheck();
  ASSERT_EQ(draft().checks.size(), 1U);
  EXPECT_TRUE(draft().checks[0].enabled);
  EXPECT_EQ(checks.checkLine(), "");
  EXPECT_FALSE(checks.checkError());

  checks.setCheckLine("status is fine");
  checks.addCheck();
  EXPECT_TRUE(checks.checkError());
  EXPECT_EQ(checks.checkLine(), "status is fine");
  checks.setCheckLine("status is fine!");
  EXPECT_TRUE(checks.checkError());

  // Blank lines: Add is off, and Return still tries (and is refused).
  for (const char* blank : {"", "  \t "}) {
    checks.setCheckLine(blank);
    EXPECT_FALSE(checks.checkAddEnabled()) << '"' << blank << '"';
  }
  checks.setCheckLine("\n");
  EXPECT_TRUE(checks.checkAddEnabled());
  checks.setCheckLine(" ");
  checks.addCheck();
  EXPECT_TRUE(checks.checkError());
  EXPECT_EQ(draft().checks.size(), 1U);

  // The operator hides the expected value but keeps it; "ms" only for exactly "time".
  const QString key = QString::fromStdString(draft().checks[0].id.text());
  checks.setCheckExpected(key, "201");
  checks.chooseCheckOperator(key, static_cast<int>(ComposerCheckOperator::exists));
  EXPECT_FALSE(checks.checks()->get(0).value("showsExpected").toBool());
  checks.chooseCheckOperator(key, static_cast<int>(ComposerCheckOperator::less));
  EXPECT_TRUE(checks.checks()->get(0).value("showsExpected").toBool());
  EXPECT_EQ(draft().checks[0].expected, "201");
  for (const auto& [subject, ms] : {std::pair{"time", true}, {"Time", false}, {" time", false}}) {
    checks.setCheckSubject(key, subject);
    EXPECT_EQ(checks.checks()->get(0).value("showsMs").toBool(), ms) << subject;
  }
  checks.setCheckEnabled(key, false);
  EXPECT_EQ(draft().checks.size(), 1U);
  EXPECT_FALSE(draft().checks[0].enabled);

  checks.setExtractionLine("token = body.token");
  checks.addExtraction();
  ASSERT_EQ(draft().extractions.size(), 1U);
  EXPECT_EQ(draft().extractions[0].name, "token");
  EXPECT_EQ(tabTitles()[4], "Checks 2");

  // Two checks of one id both go.
  store->editDraft([](ComposerRequest& r) { r.checks.push_back(r.checks[0]); });
  checks.removeCheck(key);
  EXPECT_TRUE(draft().checks.empty());
}

TEST_F(EditorFixture, SettingsTakeTheLocalesNumbers) {
  ComposerSettingsPaneModel& settings = *editor->settings();
  EXPECT_TRUE(settings.followRedirects());
  EXPECT_FALSE(settings.shareCookies());
  EXPECT_EQ(settings.timeoutText(), "30");
  settings.setTimeoutText("0");
  EXPECT_EQ(draft().options.timeout, 0);
  settings.setTimeoutText("-3");
  EXPECT_EQ(draft().options.timeout, -3);
  settings.setShareCookies(true);
  EXPECT_TRUE(draft().options.shareCookies);

  ComposerSettingsPaneModel german(store.get(), QLocale(QLocale::German, QLocale::Germany));
  german.setTimeoutText("2,5");
  EXPECT_EQ(draft().options.timeout, 2.5);
  EXPECT_EQ(german.timeoutText(), "2,5");
  german.setTimeoutText("abc");
  EXPECT_EQ(draft().options.timeout, 2.5);
}

}  // namespace
}  // namespace corvane
