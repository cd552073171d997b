// Demo mode's Inspector: the traffic the engine writes into the demo log, read back raw and
// through the Inspector store, and the demo's root authority and its trust.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <time.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "GunzippedText.hpp"
#include "TempFolder.hpp"
#include "corvane/app/filtercontrol/DemoEngine.hpp"
#include "corvane/app/filtercontrol/DemoInspectorAuthority.hpp"
#include "corvane/app/filtercontrol/DemoInspectorFeed.hpp"
#include "corvane/app/filtercontrol/DemoInspectorTraffic.hpp"
#include "corvane/app/inspector/data/InspectorStore.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/inspector/AIStreamDelta.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Kind = DemoInspectorTraffic::Kind;

using testing::inflated;

std::optional<std::string> header(const std::vector<HTTPHeader>& headers, std::string_view name) {
  for (const HTTPHeader& h : headers) {
    if (h.name == name) return h.value;
  }
  return std::nullopt;
}

std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

struct DemoInspectorTest : ::testing::Test {
  Date startedAt{788000000};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(startedAt);
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  DemoInspectorAuthority authority{startedAt};
  std::shared_ptr<DemoInspectorFeed> feed = std::make_shared<DemoInspectorFeed>(scheduler, authority.status());
  DemoInspectorTraffic traffic{feed, scheduler, clock, DemoInspectorTraffic::Generator(11)};

  std::vector<InspectorSession> logged() const { return feed->log().batch(0, 100000, true).sessions; }

  std::optional<InspectorSession> logged(const Uuid& id) const {
    const InspectorSessionLog::Stored* stored = feed->log().find(id);
    if (!stored) return std::nullopt;
    return stored->session;
  }

  // The one session a live play added.
  InspectorSession onlyNew(const std::set<Uuid>& before) const {
    std::vector<InspectorSession> fresh;
    for (const InspectorSession& session : logged()) {
      if (!before.contains(session.id)) fresh.push_back(session);
    }
    EXPECT_EQ(fresh.size(), 1u);
    return fresh.empty() ? InspectorSession{} : fresh.front();
  }

  std::set<Uuid> ids() const {
    std::set<Uuid> out;
    for (const InspectorSession& session : logged()) out.insert(session.id);
    return out;
  }
};

// ---- What the seeds hold

bool isExchange(const InspectorSession& s, std::string_view method, std::int64_t status) {
  return s.proto == SessionProtocol::http1 && s.request && s.request->method == method && s.response &&
         s.response->status == status;
}

TEST_F(DemoInspectorTest, TheSeedsHoldEveryKindAsTheFilterWouldRecordIt) {
  ASSERT_FALSE(DemoInspectorTraffic::rawFixtures().empty()) << "the recorded captures are compiled in";
  traffic.seed();
  const std::vector<InspectorSession> sessions = logged();
  ASSERT_GE(sessions.size(), static_cast<std::size_t>(DemoInspectorTraffic::seededCount));

  std::map<std::string, int> seen;
  for (const InspectorSession& s : sessions) {
    SCOPED_TRACE(s.serverName.value_or(s.remote.address));
    // Spread over the last minutes, all finished, the log's order that of their starts.
    EXPECT_GE(s.started, startedAt - DemoInspectorTraffic::seededSpan);
    EXPECT_LE(s.started, startedAt - DemoInspectorTraffic::seededQuiet);
    EXPECT_NE(s.phase, SessionPhase::open);
    EXPECT_NE(s.phase, SessionPhase::connecting);

    if (s.proto == SessionProtocol::http1) {
      ASSERT_TRUE(s.request && s.response);
      EXPECT_EQ(s.scheme, "https");
      EXPECT_EQ(s.phase, SessionPhase::complete);
      // connect, TLS, send, wait and receive in their order
      const SessionTiming& t = s.timing;
      ASSERT_TRUE(t.connected && t.tlsEstablished && t.requestSent && t.firstResponseByte && t.completed);
      EXPECT_LT(*t.connected, *t.tlsEstablished);
      EXPECT_LT(*t.tlsEstablished, *t.requestSent);
      EXPECT_LT(*t.requestSent, *t.firstResponseByte);
      EXPECT_LT(*t.firstResponseByte, *t.completed);
      EXPECT_GT(s.bytesSent, 0);
      EXPECT_GT(s.bytesReceived, static_cast<std::int64_t>(s.response->body.data.size()));
      // The server's clock agrees with the session's.
      std::tm served{};
      const std::string date = header(s.response->headers, "Date").value_or("");
      // HTTP's English day and month names, whatever locale the tests run under.
      const locale_t english = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
      const locale_t before = ::uselocale(english);
      const char* parsed = ::strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &served);
      ::uselocale(before);
      ::freelocale(english);
      ASSERT_NE(parsed, nullptr) << date;
      EXPECT_NEAR(static_cast<double>(::timegm(&served)), s.started.unixTime(), 1.0) << date;
      // Every body is really gzip and really what its type says.
      ASSERT_EQ(header(s.response->headers, "Content-Encoding"), "gzip");
      ASSERT_EQ(s.response->body.size, static_cast<std::int64_t>(s.response->body.data.size()));
      const std::string body = inflated(s.response->body.data);
      ASSERT_FALSE(body.empty());
      const std::string type = header(s.response->headers, "Content-Type").value_or("");
      if (type.starts_with("application/json")) {
        EXPECT_TRUE(json::parse(body).has_value()) << body;
      } else {
        EXPECT_TRUE(type.starts_with("text/html")) << type;
        EXPECT_TRUE(body.starts_with("<!DOCTYPE html>"));
        EXPECT_EQ(s.request->method, "GET");
        ++seen["html"];
      }
      if (s.request->method == "POST") {
        EXPECT_TRUE(json::parse(textOf(s.request->body.data)).has_value());
      }
      if (isExchange(s, "GET", 200) && type.starts_with("application/json")) ++seen["get 200"];
      if (isExchange(s, "POST", 200)) ++seen["post 200"];
      if (isExchange(s, "POST", 201)) ++seen["post 201"];
      if (isExchange(s, "GET", 404)) ++seen["get 404"];
      if (isExchange(s, "POST", 500)) {
        ++seen["post 500"];
        EXPECT_GT(*t.firstResponseByte - *t.requestSent, 2.0) << "the slow one";
      }
    } else if (s.proto == SessionProtocol::webSocket) {
      ASSERT_TRUE(s.frames);
      std::set<std::pair<FrameKind::Case, int>> kinds;
      for (const StreamFrame& f : *s.frames) kinds.insert({f.kind.kind, f.kind.opcode});
      using C = FrameKind::Case;
      EXPECT_TRUE(kinds.contains({C::webSocketText, 0}));
      EXPECT_TRUE(kinds.contains({C::webSocketBinary, 0}));
      EXPECT_TRUE(kinds.contains({C::webSocketControl, 9}));
      EXPECT_TRUE(kinds.contains({C::webSocketControl, 10}));
      EXPECT_TRUE(kinds.contains({C::webSocketControl, 8}));
      EXPECT_EQ(s.frames->back().closeCode, 1000);
      EXPECT_EQ(s.frameCount, static_cast<std::int64_t>(s.frames->size()));
      EXPECT_EQ(s.phase, SessionPhase::complete);
      ++seen["websocket"];
    } else if (s.proto == SessionProtocol::serverSentEvents) {
      ASSERT_TRUE(s.frames && s.request);
      // The analysis reads the answer from the deltas and the usage from the events.
      std::string answer;
      std::optional<AIStreamFormat> format;
      std::string events;
      for (const StreamFrame& f : *s.frames) {
        events += textOf(f.payload);
        if (const auto delta = aiStreamDelta(f.payload)) {
          format = delta->first;
          answer += delta->second;
        }
      }
      ASSERT_TRUE(format);
      EXPECT_GT(answer.size(), 80u);
      EXPECT_EQ(s.phase, SessionPhase::complete);
      if (*format == AIStreamFormat::anthropic) {
        EXPECT_EQ(s.request->path, "/v1/messages");
        EXPECT_NE(events.find(R"("input_tokens":24)"), std::string::npos);
        EXPECT_NE(events.find(R"("usage":{"output_tokens":)"), std::string::npos);
        ++seen["anthropic"];
      } else {
        EXPECT_EQ(*format, AIStreamFormat::openAI);
        EXPECT_EQ(s.request->path, "/v1/chat/completions");
        EXPECT_NE(events.find(R"("usage":{"prompt_tokens":19,"completion_tokens":)"), std::string::npos);
        EXPECT_EQ(textOf(s.frames->back().payload), "[DONE]");
        ++seen["openai"];
      }
    } else if (s.raw) {
      EXPECT_EQ(s.phase, SessionPhase::complete);
      EXPECT_EQ(s.frameCount, static_cast<std::int64_t>(s.raw->frames.size()));
      EXPECT_TRUE(DemoInspectorTraffic::settings().isRawPort(s.remote.port)) << s.remote.port;
      ++seen["raw"];
    } else if (s.disposition.kind == SessionDisposition::Case::sealed) {
      EXPECT_EQ(s.disposition.reason, PassThroughReason::excluded(ExclusionCategory::banking));
      EXPECT_FALSE(s.request);
      EXPECT_TRUE(s.serverName);
      EXPECT_GT(s.bytesReceived, 0);
      ++seen["sealed"];
    } else if (s.disposition.kind == SessionDisposition::Case::denied) {
      EXPECT_EQ(s.bytesSent + s.bytesReceived, 0);
      ++seen["denied"];
    } else {
      EXPECT_EQ(s.phase, SessionPhase::failed);
      EXPECT_TRUE(s.failure);
      ++seen["failed"];
    }
  }
  for (const char* kind : {"get 200", "post 200", "post 201", "get 404", "post 500", "html", "websocket", "anthropic",
                           "openai", "sealed", "denied", "failed", "raw"}) {
    EXPECT_GE(seen[kind], 1) << kind;
  }
  EXPECT_GE(seen["raw"], static_cast<int>(DemoInspectorTraffic::rawFixtures().size()));
}

TEST_F(DemoInspectorTest, RawSessionsReplayEachRecordingAsItStands) {
  for (const std::string& name : DemoInspectorTraffic::rawFixtures()) {
    SCOPED_TRACE(name);
    QFile file(QStringLiteral(":/corvane/raw-captures/") + QString::fromStdString(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const auto recorded = json::fromText<RawCapture>(std::string_view(text.constData(), text.size()));
    ASSERT_TRUE(recorded);

    const std::set<Uuid> before = ids();
    traffic.playAt(Kind::rawCapture, startedAt - 60, name);
    const InspectorSession s = onlyNew(before);
    ASSERT_TRUE(s.raw);
    EXPECT_EQ(s.raw->detected, recorded->detected);
    ASSERT_EQ(s.raw->frames.size(), recorded->frames.size());
    for (std::size_t i = 0; i < recorded->frames.size(); ++i) {
      EXPECT_EQ(s.raw->frames[i].payload, recorded->frames[i].payload);
      EXPECT_EQ(s.raw->frames[i].direction, recorded->frames[i].direction);
      EXPECT_EQ(s.raw->frames[i].sessionID, s.id) << "the frames are this session's";
    }
    EXPECT_EQ(s.raw->stream(FrameDirection::sent).data, recorded->stream(FrameDirection::sent).data);
    EXPECT_EQ(s.raw->capturedReceived, recorded->capturedReceived);
    EXPECT_EQ(s.raw->truncatedSent, recorded->truncatedSent);
    EXPECT_EQ(s.phase, SessionPhase::complete);
    if (name == "postgres-tls.json") {
      // TLS went on after the recording's end: sealed from there, its bytes counted only.
      EXPECT_EQ(s.disposition, SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::rawTLS)));
      EXPECT_GT(s.bytesSent, s.raw->capturedSent + 500);
      EXPECT_GT(s.bytesReceived, s.raw->capturedReceived + 2000);
    } else {
      EXPECT_EQ(s.disposition, SessionDisposition::inspected());
      if (!recorded->truncatedSent) {
        EXPECT_EQ(s.bytesSent, s.raw->capturedSent);
      }
    }
    const std::map<RawProtocol, std::uint16_t> ports{{RawProtocol::redis, 6379},
                                                     {RawProtocol::postgres, 5432},
                                                     {RawProtocol::mysql, 3306},
                                                     {RawProtocol::mqtt, 1883}};
    if (recorded->detected && ports.contains(*recorded->detected)) {
      EXPECT_EQ(s.remote.port, ports.at(*recorded->detected));
    }
  }
}

TEST_F(DemoInspectorTest, EverySessionIsOfAProgramAndPortTheDemoInspectorWatches) {
  const InspectorSettings settings = DemoInspectorTraffic::settings();
  EXPECT_TRUE(settings.enabled);
  EXPECT_TRUE(settings.decryptTLS);
  EXPECT_EQ(settings.ports, (std::vector<std::uint16_t>{80, 443}));
  traffic.seed();
  for (const InspectorSession& s : logged()) {
    EXPECT_TRUE(std::ranges::any_of(settings.apps, [&](const AppMatcher& m) { return m.matches(s.app); }))
        << s.app.path;
    const bool watchedPort = std::ranges::find(settings.ports, s.remote.port) != settings.ports.end();
    EXPECT_TRUE(watchedPort || settings.isRawPort(s.remote.port)) << s.remote.port;
  }
}

TEST(DemoEngineInspectorTests, TheEngineSetsTheInspectorUpAndFillsItsLogFromStart) {
  testing::TempFolder folder;
  auto clock = std::make_shared<ManualClock>(Date{788000000});
  auto scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  ConnectionLog log{ConnectionLog::defaultCapacity};
  RulesClient rules{scheduler, clock, defaults};
  PromptCenter prompts{scheduler, clock};
  DeviceCenter devices{clock};
  DemoEngine engine(&log, &rules, &prompts, std::make_unique<DemoDevices>(&devices, scheduler, clock, defaults),
                    scheduler, clock, defaults, DemoEngine::Generator(3));
  auto feed = std::make_shared<DemoInspectorFeed>(scheduler, CAStatus{});
  engine.attachInspector(feed);
  ASSERT_NE(engine.inspector(), nullptr);
  EXPECT_EQ(feed->log().count(), 0);

  engine.start();
  EXPECT_EQ(rules.settings().inspector, DemoInspectorTraffic::settings());
  const std::int64_t seeded = feed->log().count();
  EXPECT_GE(seeded, DemoInspectorTraffic::seededCount);

  // A new session every few seconds on the demo's scheduler.
  scheduler->advance(60s);
  const std::int64_t added = feed->log().count() - seeded;
  EXPECT_GE(added, static_cast<std::int64_t>(60 / DemoInspectorTraffic::longestPause) - 1);
  EXPECT_LE(added, static_cast<std::int64_t>(60 / DemoInspectorTraffic::shortestPause) + 1);
}

// ---- Sessions that grow

TEST_F(DemoInspectorTest, ALiveStreamGainsFramesInItsOneEntryUntilItEnds) {
  for (const Kind kind : {Kind::anthropicStream, Kind::openAIStream, Kind::webSocket}) {
    SCOPED_TRACE(std::string(text(kind)));
    const std::set<Uuid> before = ids();
    traffic.playLive(kind);
    scheduler->runPending();
    std::vector<std::int64_t> counts;
    std::optional<Uuid> id;
    bool sawOpen = false;
    for (int step = 0; step < 400; ++step) {
      scheduler->advance(50ms);
      if (!id) {
        const std::set<Uuid> now = ids();
        std::vector<Uuid> fresh;
        std::ranges::set_difference(now, before, std::back_inserter(fresh));
        if (fresh.empty()) continue;
        ASSERT_EQ(fresh.size(), 1u);
        id = fresh.front();
      }
      const std::optional<InspectorSession> s = logged(*id);
      ASSERT_TRUE(s);
      if (s->phase == SessionPhase::open && s->frameCount > 0) sawOpen = true;
      if (counts.empty() || counts.back() != s->frameCount) counts.push_back(s->frameCount);
      if (s->phase != SessionPhase::open) break;
    }
    ASSERT_TRUE(id);
    const std::optional<InspectorSession> final = logged(*id);
    EXPECT_EQ(final->phase, SessionPhase::complete);
    EXPECT_TRUE(sawOpen) << "seen while still streaming";
    EXPECT_GE(counts.size(), 4u) << "frames arrive over several turns";
    EXPECT_TRUE(std::ranges::is_sorted(counts));
    EXPECT_EQ(ids().size(), before.size() + 1) << "one entry, updated in place";
  }
}

TEST_F(DemoInspectorTest, ASlowExchangeShowsItsRequestFirstAndItsAnswerLater) {
  const std::set<Uuid> before = ids();
  traffic.playLive(Kind::jsonServerError);
  scheduler->advance(1s);
  const InspectorSession waiting = onlyNew(before);
  EXPECT_EQ(waiting.phase, SessionPhase::open);
  ASSERT_TRUE(waiting.request);
  EXPECT_EQ(waiting.request->method, "POST");
  EXPECT_FALSE(waiting.response);

  scheduler->advance(5s);
  const std::optional<InspectorSession> done = logged(waiting.id);
  ASSERT_TRUE(done && done->response);
  EXPECT_EQ(done->response->status, 500);
  EXPECT_EQ(done->phase, SessionPhase::complete);
  EXPECT_TRUE(json::parse(inflated(done->response->body.data)).has_value());
}

// ---- Through the Inspector store

struct DemoInspectorStoreTest : DemoInspectorTest {
  testing::TempFolder home;
  std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  std::vector<std::function<void()>> background;
  InspectorStore store{[this] {
    InspectorStore::Options options;
    options.feed = feed;
    options.mainThread = scheduler;
    options.trust = authority.trust();
    options.clock = clock;
    options.background = [this](std::function<void()> work) { background.push_back(std::move(work)); };
    return options;
  }()};

  DemoInspectorStoreTest() {
    // Anything that reached for the user's certificate databases would land here.
    ::setenv("HOME", home.path().c_str(), 1);
  }
  ~DemoInspectorStoreTest() override {
    if (savedHome.empty()) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", savedHome.c_str(), 1);
    }
  }

  void settle() {
    for (int i = 0; i < 10; ++i) {
      scheduler->advance(InspectorStore::frameInterval);
      while (!background.empty()) {
        auto work = std::move(background);
        background.clear();
        for (auto& task : work) task();
        scheduler->runPending();
      }
    }
  }
};

TEST_F(DemoInspectorStoreTest, TheStoreShowsTheDemoRowsAndADetailWithItsBodies) {
  traffic.seed();
  store.startViewing();
  settle();
  ASSERT_EQ(store.rows().size(), static_cast<std::size_t>(feed->log().count()));
  EXPECT_TRUE(store.isReachable());
  EXPECT_TRUE(std::ranges::is_sorted(store.rows(), {}, &InspectorSession::started)) << "oldest first";

  const auto page = std::ranges::find_if(store.rows(), [](const InspectorSession& s) {
    return s.response && header(s.response->headers, "Content-Type").value_or("").starts_with("text/html");
  });
  ASSERT_NE(page, store.rows().end());
  EXPECT_TRUE(page->response->body.data.empty()) << "rows travel without bodies";
  EXPECT_GT(page->response->body.size, 0);

  const Uuid id = page->id;
  store.loadDetail(id);
  settle();
  ASSERT_TRUE(store.detailed().contains(id));
  const InspectorSession& full = store.detailed().at(id);
  EXPECT_TRUE(inflated(full.response->body.data).starts_with("<!DOCTYPE html>"));

  // A live stream's row follows it.
  traffic.playLive(Kind::anthropicStream);
  scheduler->advance(1500ms);
  settle();
  const auto stream = std::ranges::find_if(store.rows(), [](const InspectorSession& s) {
    return s.proto == SessionProtocol::serverSentEvents && s.phase == SessionPhase::open;
  });
  ASSERT_NE(stream, store.rows().end());
  const Uuid streamID = stream->id;
  const std::int64_t framesThen = stream->frameCount;
  scheduler->advance(10s);
  settle();
  const std::optional<std::size_t> row = store.rowIndex(streamID);
  ASSERT_TRUE(row);
  EXPECT_GT(store.rows()[*row].frameCount, framesThen);
  EXPECT_EQ(store.rows()[*row].phase, SessionPhase::complete);
}

TEST_F(DemoInspectorStoreTest, TheAuthorityIsReadyAndCreateAndTrustEndsTrustedWithNothingWrittenHere) {
  store.startViewing();
  settle();
  ASSERT_TRUE(store.ca());
  EXPECT_EQ(store.ca()->state, CAStatus::State::ready);
  EXPECT_EQ(store.ca()->commonName, DemoInspectorAuthority::commonName);
  ASSERT_TRUE(store.ca()->certificate);
  const std::optional<X509Certificate> certificate = X509Certificate::fromDER(*store.ca()->certificate);
  ASSERT_TRUE(certificate) << "a real DER certificate";
  EXPECT_EQ(store.ca()->isTrusted, false);

  store.createCA();
  EXPECT_TRUE(store.caBusy());
  settle();
  EXPECT_FALSE(store.caBusy());
  EXPECT_EQ(store.caError(), std::nullopt);
  ASSERT_TRUE(store.ca());
  EXPECT_EQ(store.ca()->isTrusted, true);
  EXPECT_EQ(store.ca()->certificate, authority.status().certificate) << "the one certificate, made once";
  EXPECT_EQ(authority.installs(), 1);

  // The next status still reads trusted; Remove Trust takes it back out.
  store.stopViewing();
  store.startViewing();
  settle();
  EXPECT_EQ(store.ca()->isTrusted, true);
  ASSERT_TRUE(authority.trust()->remove());
  EXPECT_EQ(authority.removals(), 1);
  EXPECT_FALSE(authority.trust()->isTrusted(*authority.status().certificate));

  EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "no user database was made or changed";
}

TEST_F(DemoInspectorTest, AnAuthorityStartedTrustedReadsTrustedUntilRemoved) {
  DemoInspectorAuthority trusted(startedAt, DemoInspectorAuthority::Trust::trusted);
  ASSERT_TRUE(trusted.status().certificate);
  EXPECT_TRUE(trusted.trust()->isTrusted(*trusted.status().certificate));
  EXPECT_EQ(trusted.installs(), 0) << "nobody asked for an install";
  EXPECT_FALSE(trusted.trust()->isTrusted(*authority.status().certificate)) << "only its own root";
  ASSERT_TRUE(trusted.trust()->remove());
  EXPECT_FALSE(trusted.trust()->isTrusted(*trusted.status().certificate));
  EXPECT_FALSE(authority.trust()->isTrusted(*authority.status().certificate)) << "the default starts untrusted";
}

TEST_F(DemoInspectorTest, TheDemoTrustAnswersOnlyItsOwnCommand) {
  // The trust's certificate check refuses what is no certificate, and a root other than the
  // demo's never reads trusted.
  EXPECT_FALSE(authority.trust()->install(std::vector<std::uint8_t>{1, 2, 3}));
  DemoInspectorAuthority other(startedAt);
  ASSERT_TRUE(other.status().certificate);
  EXPECT_NE(other.status().certificate, authority.status().certificate);
  const auto installed = authority.trust()->install(*other.status().certificate);
  ASSERT_FALSE(installed) << "the demo's command installs the demo's root only";
  EXPECT_FALSE(authority.trust()->isTrusted(*other.status().certificate));
  EXPECT_TRUE(authority.trust()->isTrusted(*authority.status().certificate)) << "its own went in on the way";
}

}  // namespace
}  // namespace corvane
