// "Open in Composer" from the Requests tab: the session the detail shows becomes the Composer's
// draft on the real store, kept for comparison, its credential pending, and the window moves to
// the Composer tab.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "InspectorWindowTestSupport.hpp"
#include "RequestsTestSupport.hpp"
#include "corvane/app/inspector/data/SecretsDetector.hpp"
#include "corvane/app/inspector/window/InspectorWindowModel.hpp"

namespace corvane {
namespace {

constexpr std::string_view token =
    "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U";

InspectorSession capturedLogin() {
  InspectorSession s = testing::session({.sequence = 7, .method = "POST", .path = "/v1/orders?limit=5"});
  s.request->headers = {{"Host", "api.example.com"},
                        {"Authorization", "Bearer " + std::string(token)},
                        {"Content-Type", "application/json"},
                        {"Connection", "keep-alive"}};
  const std::string body = R"({"item":"book"})";
  s.request->body.data.assign(body.begin(), body.end());
  s.request->body.size = static_cast<std::int64_t>(body.size());
  return s;
}

struct OpenInComposerTest : ::testing::Test, testing::InspectorWindowParts {
  testing::RequestsBench bench;
  std::unique_ptr<InspectorWindowModel> window;

  void SetUp() override {
    InspectorWindowModel::Parts withRequests = parts();
    withRequests.requests = [this] {
      RequestsWorkspaceParts out;
      out.environment = &bench.environment;
      return out;
    };
    window = std::make_unique<InspectorWindowModel>(withRequests);
    window->setVisible(true);
    ASSERT_NE(window->requestsTab(), nullptr);
  }
  void TearDown() override {
    window->setVisible(false);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  RequestPaneModel& selectOnly(const InspectorSession& session) {
    bench.deliver({session});
    RequestsWorkspaceModel& requests = *window->requestsTab();
    requests.select(session.id);
    return *requests.detail()->requestPane();
  }
};

TEST_F(OpenInComposerTest, TheShownRequestBecomesTheDraftKeptWithItsCaptureAndTheWindowShowsTheComposer) {
  const InspectorSession captured = capturedLogin();
  RequestPaneModel& pane = selectOnly(captured);
  ASSERT_TRUE(pane.showsOpen());
  ASSERT_TRUE(pane.canOpen());
  EXPECT_EQ(pane.openTitle(), "Open in Composer");
  EXPECT_EQ(pane.openHelp(), "Edit and send this request again from the Composer, then compare with the capture");

  // Revealed, the detail shows the real token, and that is what reaches the Composer.
  window->requestsTab()->detail()->toggleReveal();
  pane.openInComposer();

  EXPECT_EQ(window->selectedTab(), InspectorTab::composer);
  EXPECT_EQ(defaults->stringValue(inspectorTabKey), std::optional<std::string>("composer"));
  EXPECT_EQ(window->requestsTab(), nullptr) << "the Requests tab's own state goes with it";
  const ComposerRequest& draft = composer.draft();
  EXPECT_EQ(draft.method, "POST");
  EXPECT_EQ(draft.url, "https://api.example.com/v1/orders");
  ASSERT_EQ(draft.params.size(), 1u);
  EXPECT_EQ(draft.params[0].name, "limit");
  EXPECT_EQ(draft.auth.kind, ComposerAuthKind::bearer);
  EXPECT_EQ(composer.draftSourceID(), std::nullopt) << "a capture is no saved request";
  for (const ComposerPair& header : draft.headers) {
    EXPECT_NE(header.name, "Authorization") << "the credential never stands in the request's text";
    EXPECT_NE(header.name, "Connection");
    EXPECT_NE(header.name, "Host");
  }
  ASSERT_TRUE(composer.capture().has_value());
  EXPECT_EQ(composer.capture()->id, captured.id);
  EXPECT_TRUE(composer.isSecretPending(draft.auth.secretRef));
  EXPECT_EQ(composer.secret(draft.auth.secretRef), token);
}

TEST_F(OpenInComposerTest, AMaskedSessionHandsOverNoCredentialAndTheDraftSaysSo) {
  RequestPaneModel& pane = selectOnly(capturedLogin());
  ASSERT_FALSE(window->requestsTab()->detail()->isRevealed());
  pane.openInComposer();
  ASSERT_EQ(window->selectedTab(), InspectorTab::composer);
  const ComposerRequest& draft = composer.draft();
  EXPECT_EQ(draft.auth.kind, ComposerAuthKind::bearer);
  // The mask is the viewer's stand-in: neither it nor the token is the draft's to send.
  EXPECT_FALSE(composer.isSecretPending(draft.auth.secretRef));
  EXPECT_EQ(composer.secret(draft.auth.secretRef).value_or(""), "");
  EXPECT_TRUE(composer.isSecretWithheld(draft.auth.secretRef));
  for (const ComposerPair& header : draft.headers) {
    EXPECT_EQ(header.value.find(secretMask), std::string::npos) << header.name;
    EXPECT_NE(header.name, "Authorization");
  }
  ASSERT_TRUE(composer.capture().has_value());
  for (const HTTPHeader& header : composer.capture()->request->headers) {
    EXPECT_EQ(header.value.find(token), std::string::npos) << header.name;
  }

  // Revealed and opened again, the real token comes over and nothing is missing.
  window->selectTab(InspectorTab::requests);
  RequestPaneModel& again = selectOnly(capturedLogin());
  window->requestsTab()->detail()->toggleReveal();
  again.openInComposer();
  EXPECT_FALSE(composer.isSecretWithheld(composer.draft().auth.secretRef));
  EXPECT_EQ(composer.secret(composer.draft().auth.secretRef), token);
}

TEST_F(OpenInComposerTest, ASessionWithoutARequestCannotBeOpenedAndChangesNothing) {
  InspectorSession open = testing::session({.sequence = 3});
  open.request.reset();
  open.response.reset();
  open.phase = SessionPhase::connecting;
  RequestPaneModel& pane = selectOnly(open);
  EXPECT_TRUE(pane.showsOpen());
  EXPECT_FALSE(pane.canOpen());
  composer.loadIfNeeded();
  const ComposerRequest before = composer.draft();
  pane.openInComposer();
  EXPECT_EQ(window->selectedTab(), InspectorTab::requests);
  EXPECT_EQ(composer.draft(), before);
  EXPECT_FALSE(composer.capture().has_value());
  // The window refuses one handed to it directly, too.
  EXPECT_FALSE(window->openInComposer(open));
  EXPECT_EQ(window->selectedTab(), InspectorTab::requests);
}

TEST(RequestPaneOpen, APaneWithoutAWayIntoTheComposerOffersNoButton) {
  RequestPaneModel pane;
  pane.show(capturedLogin(), false);
  EXPECT_FALSE(pane.showsOpen());
  EXPECT_FALSE(pane.canOpen());
  pane.openInComposer();  // nothing to call
  int opened = 0;
  pane.setOpener([&](const InspectorSession&) { ++opened; });
  EXPECT_TRUE(pane.canOpen());
  pane.openInComposer();
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace corvane
