// The session detail over a real store fed by a scripted session log on manual time: the fetch
// with bodies at each new table copy, loading for this selection only, the view chosen by kind,
// secrets masked until revealed once and masked again on the next selection, and the view itself
// offscreen.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <deque>

#include "QtTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/detail/InspectorDetailViewModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

const std::string token = std::string("sk-ant-") + "api03-" + "Ab3dEf5hIj7lMn9pQr1tUv3xYz";

class ScriptedFeed final : public InspectorSessionFeed {
 public:
  struct Request {
    std::int64_t cursor = 0;
    bool bodies = false;
    Done done;
  };
  void fetch(std::int64_t cursor, std::int64_t, bool bodies, Done done) override {
    requests.push_back({cursor, bodies, std::move(done)});
  }
  std::size_t bodyFetches() const {
    return static_cast<std::size_t>(std::ranges::count_if(requests, [](const Request& r) { return r.bodies; }));
  }
  // Answers the oldest waiting fetch of the kind.
  void answer(bool bodies, std::optional<InspectorSessionBatch> batch) {
    const auto found = std::ranges::find_if(requests, [&](const Request& r) { return r.bodies == bodies; });
    ASSERT_NE(found, requests.end());
    Done done = std::move(found->done);
    requests.erase(found);
    done(std::move(batch));
  }
  std::deque<Request> requests;
};

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// An HTTPS exchange whose request carries a key in its header and whose response has a body.
InspectorSession exchange(std::int64_t sequence) {
  InspectorSession s;
  s.id = Uuid::random();
  s.sequence = sequence;
  s.app.path = "/usr/bin/python3";
  s.remote = {"160.79.104.10", 443, std::string("api.anthropic.com")};
  s.serverName = "api.anthropic.com";
  s.scheme = "https";
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{"POST", "/v1/messages", "HTTP/1.1", {{"x-api-key", token}}, {}};
  HTTPResponseRecord response{200, "OK", {{"Content-Type", "application/json"}}, {}};
  response.body.data = bytes(R"({"ok":true})");
  response.body.size = static_cast<std::int64_t>(response.body.data.size());
  s.response = response;
  return s;
}

InspectorSession sealedSession(std::int64_t sequence) {
  InspectorSession s;
  s.id = Uuid::random();
  s.sequence = sequence;
  s.app.path = "/usr/bin/curl";
  s.remote = {"93.184.216.34", 443, std::nullopt};
  s.serverName = "bank.example";
  s.disposition = SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::pinned));
  s.bytesSent = 900;
  s.bytesReceived = 4200;
  s.phase = SessionPhase::complete;
  s.timing.completed = 1.5;
  return s;
}

class InspectorDetailTest : public ::testing::Test {
 protected:
  InspectorDetailTest() {
    InspectorStore::Options options;
    options.feed = feed;
    options.mainThread = scheduler;
    options.background = [](std::function<void()> work) { work(); };
    store = std::make_unique<InspectorStore>(std::move(options));
    store->startViewing();
  }
  // The table's page of sessions (without bodies, as the log sends them), published.
  void page(const std::vector<InspectorSession>& sessions, std::int64_t cursor) {
    std::vector<InspectorSession> table;
    for (const InspectorSession& s : sessions) table.push_back(InspectorStore::tableForm(s));
    // After a short page the store polls again once its pause has passed.
    if (std::ranges::none_of(feed->requests, [](const ScriptedFeed::Request& r) { return !r.bodies; })) {
      scheduler->advance(InspectorStore::pollInterval);
    }
    feed->answer(false, InspectorSessionBatch{std::move(table), cursor, false});
    scheduler->advance(InspectorStore::frameInterval);
  }
  // The fetch with bodies answered with the full copy.
  void full(const InspectorSession& session) {
    feed->answer(true, InspectorSessionBatch{{session}, session.sequence, false});
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<ScriptedFeed> feed = std::make_shared<ScriptedFeed>();
  std::unique_ptr<InspectorStore> store;
};

TEST_F(InspectorDetailTest, FetchesTheSelectionWholeAndShowsItsBodiesOnceThere) {
  const InspectorSession s = exchange(1);
  page({s}, 1);
  InspectorDetailViewModel detail(*store, nullptr);
  EXPECT_TRUE(detail.showsEmpty());

  QSignalSpy loading(&detail, &InspectorDetailViewModel::loadingChanged);
  detail.setSelection(s.id);
  EXPECT_TRUE(detail.showsPanes());
  ASSERT_EQ(feed->bodyFetches(), 1u) << "selecting asks for the session with its bodies";
  EXPECT_TRUE(detail.loading());
  ASSERT_TRUE(detail.shownSession());
  EXPECT_TRUE(detail.shownSession()->response->body.data.empty()) << "the table copy until the full one arrives";

  full(s);
  EXPECT_FALSE(detail.loading());
  EXPECT_EQ(loading.count(), 2);
  EXPECT_EQ(detail.shownSession()->response->body.data, bytes(R"({"ok":true})"));

  // The same table copy again asks nothing; a newer one asks again.
  detail.setSelection(std::nullopt);
  detail.setSelection(s.id);
  EXPECT_EQ(feed->bodyFetches(), 0u);
  InspectorSession grown = s;
  grown.bytesReceived = 99;
  page({grown}, 2);
  EXPECT_EQ(feed->bodyFetches(), 1u);
}

TEST_F(InspectorDetailTest, LoadingBelongsToTheSelectionBeingFetched) {
  const InspectorSession a = exchange(1);
  const InspectorSession b = exchange(2);
  page({a, b}, 2);
  InspectorDetailViewModel detail(*store, nullptr);
  detail.setSelection(a.id);
  EXPECT_TRUE(detail.loading());
  InspectorDetailViewModel other(*store, nullptr);
  other.setSelection(b.id);
  // The store fetches one session at a time: b's fetch replaced a's as the one under way.
  EXPECT_TRUE(other.loading());
  EXPECT_FALSE(detail.loading());
}

TEST_F(InspectorDetailTest, SecretsStayMaskedUntilRevealedAndMaskAgainOnTheNextSelection) {
  const InspectorSession a = exchange(1);
  const InspectorSession b = exchange(2);
  page({a, b}, 2);
  InspectorDetailViewModel detail(*store, nullptr);
  detail.setSelection(a.id);
  full(a);

  const auto headerValue = [&] { return detail.shownSession()->request->headers.front().value; };
  ASSERT_TRUE(detail.banner()->isVisible());
  EXPECT_FALSE(detail.isRevealed());
  EXPECT_EQ(headerValue().find(token), std::string::npos) << "masked: " << headerValue();
  EXPECT_TRUE(detail.banner()->message().endsWith(QStringLiteral("Masked in the view and in exports.")));

  detail.banner()->toggle();
  EXPECT_TRUE(detail.isRevealed());
  EXPECT_EQ(headerValue(), token);
  EXPECT_EQ(detail.banner()->buttonText(), QStringLiteral("Mask again"));
  EXPECT_TRUE(detail.banner()->message().endsWith(QStringLiteral("Shown as captured; exports stay masked.")));

  detail.setSelection(b.id);
  EXPECT_FALSE(detail.isRevealed());
  detail.setSelection(a.id);
  EXPECT_FALSE(detail.isRevealed()) << "coming back shows the values masked again";
  EXPECT_NE(headerValue(), token);

  detail.toggleReveal();
  detail.toggleReveal();
  EXPECT_FALSE(detail.isRevealed());
  EXPECT_NE(headerValue(), token);
}

TEST_F(InspectorDetailTest, NoBannerWithoutFindingsWhateverTheReveal) {
  InspectorSession plain = exchange(1);
  plain.request->headers.clear();
  page({plain}, 1);
  InspectorDetailViewModel detail(*store, nullptr);
  detail.setSelection(plain.id);
  detail.toggleReveal();
  EXPECT_TRUE(detail.isRevealed());
  EXPECT_FALSE(detail.banner()->isVisible());
}

TEST_F(InspectorDetailTest, ChoosesRawSealedOrPanesAndEmptiesWhenTheSessionIsCleared) {
  InspectorSession raw = exchange(1);
  raw.raw = RawCapture{};
  const InspectorSession sealed = sealedSession(2);
  InspectorSession headless = exchange(3);
  headless.request.reset();
  headless.response.reset();
  page({raw, sealed, headless}, 3);
  InspectorDetailViewModel detail(*store, nullptr);

  detail.setSelection(raw.id);
  EXPECT_TRUE(detail.showsRaw());
  EXPECT_EQ(detail.raw()->selected(), raw.id);

  detail.setSelection(sealed.id);
  EXPECT_TRUE(detail.showsSealed());
  EXPECT_FALSE(detail.raw()->selected()) << "the raw detail lets go of a session no longer shown";
  EXPECT_EQ(detail.sealed()->title(), QStringLiteral("Sealed: pinning detected"));

  detail.setSelection(headless.id);
  EXPECT_TRUE(detail.showsSealed());
  EXPECT_EQ(detail.sealed()->title(), QStringLiteral("Not HTTP"));

  QSignalSpy body(&detail, &InspectorDetailViewModel::bodyChanged);
  store->clear();
  scheduler->advance(InspectorStore::frameInterval);
  EXPECT_TRUE(detail.showsEmpty());
  EXPECT_GE(body.count(), 1);
  EXPECT_FALSE(detail.shownSession());

  detail.setSelectionText(QStringLiteral("not an id"));
  EXPECT_TRUE(detail.showsEmpty());
  EXPECT_FALSE(detail.selection());
}

TEST_F(InspectorDetailTest, PaneTabsSurviveBetweenExchangesAndStartAfreshAfterAnotherKind) {
  const InspectorSession a = exchange(1);
  const InspectorSession b = exchange(2);
  const InspectorSession sealed = sealedSession(3);
  page({a, b, sealed}, 3);
  InspectorDetailViewModel detail(*store, nullptr);
  detail.setSelection(a.id);
  detail.requestPane()->selectTab(static_cast<int>(RequestPaneTab::raw));
  detail.setSelection(b.id);
  EXPECT_EQ(detail.requestPane()->tab(), static_cast<int>(RequestPaneTab::raw));
  ASSERT_TRUE(detail.requestPane()->session());
  EXPECT_EQ(detail.requestPane()->session()->id, b.id);

  detail.setSelection(sealed.id);
  detail.setSelection(a.id);
  EXPECT_EQ(detail.requestPane()->tab(), static_cast<int>(RequestPaneTab::headers));
  EXPECT_EQ(detail.requestPane()->session()->id, a.id);
}

TEST_F(InspectorDetailTest, TheViewShowsEachStateAndTheBannerButtonReveals) {
  const InspectorSession secret = exchange(1);
  const InspectorSession sealed = sealedSession(2);
  page({secret, sealed}, 2);
  InspectorDetailViewModel detail(*store, nullptr);

  testing::ViewHarness view;
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Inspector.Detail"), QStringLiteral("InspectorDetail"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&detail)}}));
  view.window()->resize(760, 480);
  view.settle();
  EXPECT_TRUE(view.property(QStringLiteral("detailEmpty"), "visible").toBool());
  EXPECT_EQ(view.property(QStringLiteral("detailEmptyTitle"), "text").toString(), QStringLiteral("Select a request"));

  detail.setSelection(sealed.id);
  view.settle();
  EXPECT_FALSE(view.property(QStringLiteral("detailEmpty"), "visible").toBool());
  EXPECT_FALSE(view.property(QStringLiteral("detailSecretBanner"), "visible").toBool());
  EXPECT_EQ(view.property(QStringLiteral("sealedTitle"), "text").toString(),
            QStringLiteral("Sealed: pinning detected"));
  EXPECT_EQ(view.property(QStringLiteral("factValue1"), "text").toString(), QStringLiteral("bank.example:443"));
  EXPECT_EQ(view.property(QStringLiteral("factValue5"), "text").toString(), QStringLiteral("1.50 s"));
  EXPECT_FALSE(view.property(QStringLiteral("sealedFailure"), "visible").toBool());

  detail.setSelection(secret.id);
  full(secret);
  view.settle();
  EXPECT_TRUE(view.property(QStringLiteral("detailSecretBanner"), "visible").toBool());
  EXPECT_TRUE(view.find(QStringLiteral("detailRequestPane")) != nullptr);
  EXPECT_TRUE(view.find(QStringLiteral("detailResponsePane")) != nullptr);
  const auto paneHeader = [&] {
    const std::optional<InspectorSession>& shown = detail.requestPane()->session();
    return shown ? shown->request->headers.front().value : std::string();
  };
  EXPECT_NE(paneHeader(), token) << "the panes get the masked copy";
  EXPECT_FALSE(paneHeader().empty());
  EXPECT_EQ(view.property(QStringLiteral("secretBannerButton"), "text").toString(), QStringLiteral("Reveal once"));
  EXPECT_EQ(view.property(QStringLiteral("secretBannerChip"), "text").toString(), QStringLiteral("SECRET"));
  ASSERT_TRUE(view.click(QStringLiteral("secretBannerButton")));
  view.settle();
  EXPECT_TRUE(detail.isRevealed());
  EXPECT_EQ(view.property(QStringLiteral("secretBannerButton"), "text").toString(), QStringLiteral("Mask again"));
  EXPECT_EQ(paneHeader(), token);
  view.grab(QStringLiteral("session-detail-secrets.png"));
}

}  // namespace
}  // namespace corvane
