// The session store against a scripted session log on manual time: polling, merging, pause,
// clear, reachability, the detail cache and the root authority's create-and-trust run.

#include "corvane/app/inspector/data/InspectorStore.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <deque>
#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/inspector/data/InspectorQuery.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The filter's log as the test scripts it: each request waits until the test answers it.
class ScriptedFeed final : public InspectorSessionFeed {
 public:
  struct Request {
    std::int64_t cursor = 0;
    std::int64_t limit = 0;
    bool bodies = false;
    Done done;
  };
  struct CARequest {
    std::string command;
    CADone done;
  };
  void fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) override {
    requests.push_back({cursor, limit, bodies, std::move(done)});
  }
  void inspectorCA(const std::string& command, CADone done) override {
    caRequests.push_back({command, std::move(done)});
  }
  void answer(std::optional<InspectorSessionBatch> batch) {
    ASSERT_FALSE(requests.empty());
    Request request = std::move(requests.front());
    requests.pop_front();
    request.done(std::move(batch));
  }
  // Answers the newest waiting request, as a reply that overtakes an older one.
  void answerNewest(std::optional<InspectorSessionBatch> batch) {
    ASSERT_FALSE(requests.empty());
    Request request = std::move(requests.back());
    requests.pop_back();
    request.done(std::move(batch));
  }
  void answerCA(std::optional<CAStatus> status) {
    ASSERT_FALSE(caRequests.empty());
    CARequest request = std::move(caRequests.front());
    caRequests.pop_front();
    request.done(std::move(status));
  }
  std::deque<Request> requests;
  std::deque<CARequest> caRequests;
};

InspectorSession made(std::int64_t sequence, Uuid id = Uuid::random()) {
  InspectorSession session;
  session.id = id;
  session.sequence = sequence;
  session.request = HTTPRequestRecord{"GET", "/" + std::to_string(sequence), "HTTP/1.1", {}, {}};
  return session;
}

std::vector<InspectorSession> many(std::int64_t from, std::int64_t count) {
  std::vector<InspectorSession> sessions;
  for (std::int64_t i = 0; i < count; ++i) sessions.push_back(made(from + i));
  return sessions;
}

std::vector<std::int64_t> sequences(const std::vector<InspectorSession>& rows) {
  std::vector<std::int64_t> out;
  for (const InspectorSession& row : rows) out.push_back(row.sequence);
  return out;
}

class InspectorStoreTest : public ::testing::Test {
 protected:
  InspectorStore::Options options(std::size_t maxEntries = 5000) {
    InspectorStore::Options o;
    o.feed = feed;
    o.mainThread = scheduler;
    o.background = [this](std::function<void()> work) { backgroundWork.push_back(std::move(work)); };
    o.maxEntries = maxEntries;
    return o;
  }
  // Starts viewing and answers the first viewer's status request with none.
  void view(InspectorStore& store) {
    store.startViewing();
    if (!feed->caRequests.empty()) feed->answerCA(std::nullopt);
  }
  // Answers the waiting table fetch with the sessions, the cursor moved to `cursor`.
  void page(std::vector<InspectorSession> sessions, std::int64_t cursor, bool missed = false) {
    ASSERT_FALSE(feed->requests.empty());
    feed->answer(InspectorSessionBatch{std::move(sessions), cursor, missed});
    scheduler->runPending();
  }
  // Lets the 0.6 s pause pass.
  void wait() { scheduler->advance(InspectorStore::pollInterval); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<ScriptedFeed> feed = std::make_shared<ScriptedFeed>();
  std::vector<std::function<void()>> backgroundWork;
};

TEST_F(InspectorStoreTest, PollsAtOnceWhileBatchesComeBackFullAndWaitsOtherwise) {
  InspectorStore store(options());
  view(store);
  ASSERT_EQ(feed->requests.size(), 1u);
  EXPECT_EQ(feed->requests.front().cursor, 0);
  EXPECT_EQ(feed->requests.front().limit, 200);
  EXPECT_FALSE(feed->requests.front().bodies);

  page(many(1, 200), 200);
  ASSERT_EQ(feed->requests.size(), 1u) << "a full page is followed at once";
  EXPECT_EQ(feed->requests.front().cursor, 200);

  page(many(201, 199), 399);
  EXPECT_TRUE(feed->requests.empty()) << "a page of 199 waits";
  scheduler->advance(InspectorStore::pollInterval - 1ms);
  EXPECT_TRUE(feed->requests.empty());
  scheduler->advance(1ms);
  ASSERT_EQ(feed->requests.size(), 1u);
  EXPECT_EQ(feed->requests.front().cursor, 399);
  EXPECT_EQ(store.rows().size(), 399u);

  // The last viewer stops polling; the reply in flight is still merged, and nothing follows.
  store.stopViewing();
  page({made(400)}, 400);
  wait();
  EXPECT_TRUE(feed->requests.empty());
  EXPECT_EQ(store.rows().size(), 400u);
}

TEST_F(InspectorStoreTest, AFastPaceShortensThePauseToWhatFillsHalfAPage) {
  InspectorStore::Options o = options();
  o.clock = clock;
  InspectorStore store(o);
  view(store);
  page(many(1, 10), 10);
  scheduler->advance(InspectorStore::frameInterval);
  ASSERT_EQ(feed->requests.size(), 1u) << "the first page's pace is unknown: looked at again a frame later";
  page({}, 10);
  wait();
  page(many(11, 1), 11);
  wait();
  ASSERT_EQ(feed->requests.size(), 1u);
  // 150 sessions came in the 0.6 s since the last fetch: 100 come in 0.4 s.
  page(many(12, 150), 161);
  scheduler->advance(399ms);
  EXPECT_TRUE(feed->requests.empty());
  scheduler->advance(1ms);
  ASSERT_EQ(feed->requests.size(), 1u);
  // An empty page waits the whole pause again.
  page({}, 161);
  scheduler->advance(InspectorStore::pollInterval - 1ms);
  EXPECT_TRUE(feed->requests.empty());
  scheduler->advance(1ms);
  EXPECT_EQ(feed->requests.size(), 1u);
}

TEST_F(InspectorStoreTest, ViewersCountAndOnlyTheFirstResetsAndStartsPolling) {
  InspectorStore store(options());
  store.stopViewing();
  EXPECT_EQ(store.viewers(), 0);

  view(store);
  page({made(1)}, 1);
  store.startViewing();
  EXPECT_TRUE(feed->caRequests.empty()) << "the second viewer asks for no status";
  EXPECT_EQ(store.rows().size(), 1u) << "the second viewer does not reset";
  wait();
  EXPECT_EQ(feed->requests.size(), 1u) << "one polling loop";
  store.stopViewing();
  page({}, 1);
  wait();
  EXPECT_EQ(feed->requests.size(), 1u) << "polling goes on with a viewer left";
  store.stopViewing();
  page({}, 1);
  wait();
  EXPECT_TRUE(feed->requests.empty());

  // A first viewer again starts from the log's start.
  view(store);
  EXPECT_TRUE(store.rows().empty());
  ASSERT_EQ(feed->requests.size(), 1u);
  EXPECT_EQ(feed->requests.front().cursor, 0);
}

TEST_F(InspectorStoreTest, KeepsTheNewestCopyOrderedBySequenceAndPublishesOnceAFrame) {
  InspectorStore store(options());
  QSignalSpy published(&store, &InspectorStore::rowsChanged);
  view(store);
  const InspectorSession first = made(1);
  InspectorSession second = made(2);
  page({second, first}, 2);
  EXPECT_EQ(sequences(store.rows()), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(published.count(), 0) << "nothing is published before the frame ends";
  scheduler->advance(InspectorStore::frameInterval);
  ASSERT_EQ(published.count(), 1);
  EXPECT_TRUE(store.lastChange().whole) << "the first viewer's reset falls in the same frame";

  // A full page and the one fetched at once after it, in one frame: one change, by id.
  wait();
  const int before = published.count();
  second.phase = SessionPhase::complete;
  std::vector<InspectorSession> full = many(3, 199);
  full.push_back(second);
  page(full, 202);
  page({made(300), second}, 203);
  EXPECT_EQ(published.count(), before);
  scheduler->advance(InspectorStore::frameInterval);
  ASSERT_EQ(published.count(), before + 1);
  const InspectorStore::RowsChange& change = store.lastChange();
  EXPECT_FALSE(change.whole);
  EXPECT_EQ(change.changed.size(), 201u) << "199 new, the third page's one, and the updated one once";
  ASSERT_TRUE(store.rowIndex(second.id));
  EXPECT_EQ(*store.rowIndex(second.id), 1u);
  EXPECT_EQ(store.rows()[1].phase, SessionPhase::complete);
  EXPECT_EQ(store.rows().size(), 202u);

  store.clear();
  scheduler->advance(InspectorStore::frameInterval);
  EXPECT_TRUE(store.lastChange().whole);
}

TEST_F(InspectorStoreTest, MissedIsOnlySetByEvictionsAfterTheFirstFetch) {
  struct Page {
    int sessions;
    bool missed;
  };
  struct Case {
    const char* name;
    std::vector<Page> pages;  // the first from revision 0
    bool expected;
  };
  const Case cases[] = {
      {"first page missed", {{1, true}}, false},
      {"first empty page missed", {{0, true}, {0, false}}, false},
      {"later page missed", {{1, false}, {1, true}}, true},
      {"later empty page missed", {{1, false}, {0, true}}, true},
      {"none missed", {{1, false}, {1, false}, {0, false}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InspectorStore store(options());
    view(store);
    std::int64_t sequence = 0;
    for (const Page& p : c.pages) {
      std::vector<InspectorSession> sessions;
      for (int i = 0; i < p.sessions; ++i) sessions.push_back(made(++sequence));
      page(sessions, sequence + 10, p.missed);
      sequence += 10;
      wait();
    }
    EXPECT_EQ(store.missedSome(), c.expected);
    store.clear();
    EXPECT_FALSE(store.missedSome()) << "a clear forgets it";
    store.stopViewing();
    feed->requests.clear();
  }
}

TEST_F(InspectorStoreTest, AnEmptyBatchMovesTheCursorAndChangesNothingElse) {
  InspectorStore store(options());
  QSignalSpy published(&store, &InspectorStore::rowsChanged);
  view(store);
  page({made(1)}, 1);
  scheduler->advance(InspectorStore::frameInterval);
  const int before = published.count();
  wait();
  page({}, 9);
  scheduler->advance(InspectorStore::frameInterval);
  EXPECT_EQ(published.count(), before);
  wait();
  ASSERT_EQ(feed->requests.size(), 1u);
  EXPECT_EQ(feed->requests.front().cursor, 9);
}

TEST_F(InspectorStoreTest, ClearedSessionsStayGoneWhenUpdatedAndNewOnesShow) {
  InspectorStore store(options());
  view(store);
  InspectorSession old = made(1);
  page({old, made(2)}, 2);
  store.clear();
  EXPECT_TRUE(store.rows().empty());
  EXPECT_FALSE(store.session(old.id)) << "a cleared id is gone from the table too";

  old.phase = SessionPhase::complete;
  wait();
  ASSERT_EQ(feed->requests.front().cursor, 2) << "a clear keeps the cursor";
  page({old, made(3)}, 4);
  EXPECT_EQ(sequences(store.rows()), (std::vector<std::int64_t>{3}));
}

TEST_F(InspectorStoreTest, TheCapKeepsTheNewestSessions) {
  InspectorStore store(options());
  view(store);
  std::int64_t sequence = 0;
  // 25 full pages make 5000; one more session makes 5001.
  for (int i = 0; i < 25; ++i) {
    page(many(sequence + 1, 200), sequence + 200);
    sequence += 200;
  }
  page({made(5001)}, 5001);
  ASSERT_EQ(store.rows().size(), 5000u);
  EXPECT_EQ(store.rows().front().sequence, 2);
  EXPECT_EQ(store.rows().back().sequence, 5001);
}

TEST_F(InspectorStoreTest, TheTableLaidOutByChangesMatchesTheEntriesAfterEachPage) {
  InspectorStore store(options(3));
  view(store);
  std::vector<InspectorSession> first = many(1, 3);
  page(first, 3);
  EXPECT_EQ(sequences(store.rows()), (std::vector<std::int64_t>{1, 2, 3}));
  wait();
  page({made(4)}, 4);
  EXPECT_EQ(sequences(store.rows()), (std::vector<std::int64_t>{2, 3, 4}));
  first[2].phase = SessionPhase::failed;
  const InspectorSession six = made(6);
  wait();
  page({six, first[2], made(5)}, 7);
  EXPECT_EQ(sequences(store.rows()), (std::vector<std::int64_t>{4, 5, 6}));
  EXPECT_EQ(store.rowIndex(six.id), std::optional<std::size_t>(2));
  EXPECT_FALSE(store.rowIndex(first[2].id));

  // A new session older than the last row still lands in its place.
  store.stopViewing();
  feed->requests.clear();
  InspectorStore wide(options());
  view(wide);
  page({made(1), made(3)}, 3);
  EXPECT_EQ(sequences(wide.rows()), (std::vector<std::int64_t>{1, 3}));
  wait();
  InspectorSession two = made(2);
  page({two}, 4);
  EXPECT_EQ(sequences(wide.rows()), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(wide.rowIndex(two.id), std::optional<std::size_t>(1));
}

TEST_F(InspectorStoreTest, PauseFreezesTheTableAndCountsWhatWaits) {
  InspectorStore store(options());
  view(store);
  std::vector<InspectorSession> ten = many(1, 10);
  page(ten, 10);
  const std::vector<InspectorSession> frozen = store.rows();
  store.setPaused(true);
  ten[0].phase = SessionPhase::complete;
  ten[4].phase = SessionPhase::failed;
  wait();
  page({ten[0], ten[4], made(11), made(12), made(13)}, 15);
  EXPECT_EQ(store.pendingWhilePaused(), 3);
  EXPECT_EQ(store.rows(), frozen);

  store.setPaused(false);
  EXPECT_EQ(store.pendingWhilePaused(), 0);
  ASSERT_EQ(store.rows().size(), 13u);
  EXPECT_EQ(store.rows()[0].phase, SessionPhase::complete);
  EXPECT_EQ(store.rows()[4].phase, SessionPhase::failed);

  // Paused with an empty table, every entry counts.
  store.clear();
  store.setPaused(true);
  wait();
  page(many(20, 4), 19);
  EXPECT_EQ(store.pendingWhilePaused(), 4);
  EXPECT_TRUE(store.rows().empty());
}

TEST_F(InspectorStoreTest, TheFilterGoneMakesItUnreachableAndItsReturnResetsTheTable) {
  InspectorStore store(options());
  view(store);
  page(many(1, 3), 3);
  wait();
  feed->answer(std::nullopt);
  scheduler->runPending();
  EXPECT_FALSE(store.isReachable());
  EXPECT_EQ(store.rows().size(), 3u) << "the table stays while the filter is away";
  wait();
  ASSERT_EQ(feed->requests.front().cursor, 3) << "asks after the same cursor";

  // The filter answers again: that batch is dropped and the log read from its start.
  page({made(4)}, 4);
  EXPECT_TRUE(store.isReachable());
  EXPECT_TRUE(store.rows().empty());
  ASSERT_EQ(feed->requests.size(), 1u) << "fetched again at once";
  EXPECT_EQ(feed->requests.front().cursor, 0);
  page({made(1)}, 1);
  EXPECT_EQ(store.rows().size(), 1u);
}

TEST_F(InspectorStoreTest, AFilterRestartedBetweenTwoFetchesResetsTheTableToTheNewLog) {
  InspectorStore store(options());
  view(store);
  page(many(1, 3), (7LL << 40) | 3);
  wait();
  // The new log does not know the old cursor: no sessions, cursor 0, missed.
  page({}, 0, true);
  EXPECT_TRUE(store.rows().empty());
  EXPECT_FALSE(store.missedSome()) << "the new log's sessions are all read; none was missed";
  ASSERT_EQ(feed->requests.size(), 1u);
  EXPECT_EQ(feed->requests.front().cursor, 0);
  page({made(1)}, (9LL << 40) | 1);
  EXPECT_EQ(store.rows().size(), 1u);
}

TEST_F(InspectorStoreTest, WithoutAFeedItIsUnreachableAndFetchesNothing) {
  InspectorStore::Options o = options();
  o.feed = nullptr;
  InspectorStore store(o);
  store.startViewing();
  EXPECT_FALSE(store.isReachable());
  store.loadDetail(Uuid::random());
  EXPECT_FALSE(store.loadingDetail());
  store.createCA();
  EXPECT_FALSE(store.caBusy());
  store.stopViewing();
}

// Detail.

class InspectorStoreDetailTest : public InspectorStoreTest {
 protected:
  void SetUp() override { view(store); }
  InspectorSession full(InspectorSession session) {
    if (session.request) session.request->body.data = {'b', 'o', 'd', 'y'};
    return session;
  }
  InspectorStore store{options()};
};

TEST_F(InspectorStoreDetailTest, FetchesOnceWithBodiesFromTheEntrysCursorAndPagesForward) {
  page(many(1, 5), 5);
  wait();
  const InspectorSession target = made(6);
  page({target}, 6);
  store.loadDetail(target.id);
  store.loadDetail(target.id);
  ASSERT_EQ(feed->requests.size(), 1u) << "a second call while loading sends nothing";
  EXPECT_TRUE(feed->requests.front().bodies);
  EXPECT_EQ(feed->requests.front().limit, 4);
  EXPECT_EQ(feed->requests.front().cursor, 5);
  EXPECT_EQ(store.loadingDetail(), target.id);

  // Found on the second page, asked after the first page's cursor.
  std::vector<InspectorSession> firstPage;
  for (const InspectorSession& s : many(7, 4)) firstPage.push_back(full(s));
  feed->answer(InspectorSessionBatch{firstPage, 10, false});
  ASSERT_EQ(feed->requests.size(), 1u);
  EXPECT_EQ(feed->requests.front().cursor, 10);
  EXPECT_EQ(store.loadingDetail(), target.id);
  feed->answer(InspectorSessionBatch{{full(made(11)), full(target)}, 12, false});
  EXPECT_FALSE(store.loadingDetail());
  ASSERT_TRUE(store.detailed().contains(target.id));
  EXPECT_EQ(store.detailed().at(target.id).request->body.data.size(), 4u);
  EXPECT_EQ(*store.session(target.id), target) << "the table copy stays bodiless";

  store.loadDetail(target.id);
  EXPECT_TRUE(feed->requests.empty()) << "a current copy is not fetched again";
}

TEST_F(InspectorStoreDetailTest, ASearchStopsOnAnEmptyPageAStillCursorOrNoAnswer) {
  const InspectorSession target = made(1);
  page({target}, 1);
  const std::optional<InspectorSessionBatch> endings[] = {
      InspectorSessionBatch{{}, 9, false},
      InspectorSessionBatch{{full(made(2))}, 0, false},
      std::nullopt,
  };
  for (const auto& ending : endings) {
    store.loadDetail(target.id);
    ASSERT_EQ(feed->requests.size(), 1u);
    feed->answer(ending);
    EXPECT_TRUE(feed->requests.empty());
    EXPECT_FALSE(store.loadingDetail());
    EXPECT_FALSE(store.detailed().contains(target.id));
  }
}

TEST_F(InspectorStoreDetailTest, KeepsTheLastEightCopies) {
  const std::vector<InspectorSession> nine = many(1, 9);
  page(nine, 9);
  for (const InspectorSession& s : nine) {
    store.loadDetail(s.id);
    feed->answer(InspectorSessionBatch{{full(s)}, s.sequence, false});
  }
  EXPECT_EQ(store.detailed().size(), 8u);
  EXPECT_FALSE(store.detailed().contains(nine[0].id));
  store.loadDetail(nine[0].id);
  ASSERT_EQ(feed->requests.size(), 1u) << "the dropped one is fetched anew";
  feed->answer(InspectorSessionBatch{{full(nine[0])}, 1, false});
  EXPECT_FALSE(store.detailed().contains(nine[1].id));
  EXPECT_EQ(store.detailed().size(), 8u);
}

TEST_F(InspectorStoreDetailTest, AnHTTPCopyGoesStaleAtTheMergeAndAStreamThatMovedIsFetchedAgain) {
  InspectorSession http = made(1);
  InspectorSession socket = made(2);
  socket.proto = SessionProtocol::webSocket;
  socket.frameCount = 10;
  InspectorSession sse = made(3);
  sse.proto = SessionProtocol::serverSentEvents;
  sse.phase = SessionPhase::complete;
  page({http, socket, sse}, 3);

  store.loadDetail(http.id);
  feed->answer(InspectorSessionBatch{{full(http)}, 1, false});
  http.response = HTTPResponseRecord{200, "OK", {}, {}};
  wait();
  page({http}, 4);
  EXPECT_FALSE(store.detailed().contains(http.id)) << "the response came after the copy";
  store.loadDetail(http.id);
  EXPECT_EQ(feed->requests.size(), 1u);
  feed->answer(InspectorSessionBatch{{full(http)}, 4, false});
  EXPECT_TRUE(store.detailed().contains(http.id));

  // The table says 12 frames when the copy arrives with 10: fetched again at once.
  store.loadDetail(socket.id);
  socket.frameCount = 12;
  wait();
  ASSERT_EQ(feed->requests.size(), 2u);
  feed->answerNewest(InspectorSessionBatch{{socket}, 5, false});
  scheduler->runPending();
  InspectorSession socketCopy = full(socket);
  socketCopy.frameCount = 10;
  feed->answer(InspectorSessionBatch{{socketCopy}, 2, false});
  EXPECT_EQ(feed->requests.size(), 1u);
  EXPECT_EQ(store.loadingDetail(), socket.id);
  feed->answer(InspectorSessionBatch{{full(socket)}, 5, false});
  EXPECT_EQ(store.detailed().at(socket.id).frameCount, 12);

  // A stream keeps its copy across updates; an open copy of a complete stream is fetched again.
  socket.frameCount = 13;
  wait();
  page({socket}, 6);
  EXPECT_TRUE(store.detailed().contains(socket.id));
  store.loadDetail(sse.id);
  InspectorSession sseCopy = full(sse);
  sseCopy.phase = SessionPhase::open;
  feed->answer(InspectorSessionBatch{{sseCopy}, 3, false});
  EXPECT_EQ(feed->requests.size(), 1u);
}

TEST_F(InspectorStoreTest, APausedRowPushedOutByTheCapIsStillFoundInTheTable) {
  InspectorStore store(options(3));
  view(store);
  const std::vector<InspectorSession> three = many(1, 3);
  page(three, 3);
  store.setPaused(true);
  wait();
  page({made(4)}, 4);
  ASSERT_TRUE(store.session(three[0].id));
  EXPECT_EQ(store.session(three[0].id)->sequence, 1);
  store.loadDetail(three[0].id);
  EXPECT_FALSE(store.loadingDetail()) << "a session only in the frozen table is not fetched";
  EXPECT_TRUE(feed->requests.empty());
}

// The table's search index keeps one slot per row, in the rows' order, and answers for the rows'
// sessions as they are now: after arrivals, updates, the cap, pause and resume, a page read again
// and a clear.
TEST_F(InspectorStoreTest, TheSearchIndexFollowsTheTableSlotForSlot) {
  namespace Q = InspectorQuery;
  const auto expectFollows = [](const InspectorStore& store, const char* when) {
    const std::vector<InspectorSession>& rows = store.rows();
    const InspectorSearchIndex& index = store.searchIndex();
    ASSERT_EQ(index.size(), rows.size()) << when;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(index.id(i), rows[i].id) << when << " slot " << i;
      EXPECT_EQ(index.sequence(i), rows[i].sequence) << when << " slot " << i;
    }
    for (const char* text : {"/7", "path:/moved", "-path:/2 status:>=400", "method:get OR /1"}) {
      const Q::Query query = Q::parse(text);
      const InspectorSearchIndex::Flags kept = index.matching(query);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(kept[i] != 0, query.matches(Q::subject(rows[i]))) << when << ": " << text << " slot " << i;
      }
    }
  };
  InspectorStore store(options(5));
  view(store);
  std::vector<InspectorSession> sessions = many(1, 4);
  page(sessions, 4);
  expectFollows(store, "first page");
  ASSERT_EQ(store.searchIndex().matching(Q::parse("path:/moved")), (InspectorSearchIndex::Flags{0, 0, 0, 0}));

  // An update moves a row's path; three arrivals push the two oldest out under the cap of 5.
  sessions[2].request->path = "/moved";
  sessions[2].response = HTTPResponseRecord{503, "", {}, {}};
  wait();
  page({sessions[2], made(5), made(6), made(7)}, 8);
  expectFollows(store, "update and cap");
  EXPECT_EQ(sequences(store.rows()), (std::vector<std::int64_t>{3, 4, 5, 6, 7}));
  EXPECT_EQ(store.searchIndex().matching(Q::parse("path:/moved")), (InspectorSearchIndex::Flags{1, 0, 0, 0, 0}));

  // Paused: the table and its index stay as they were; resuming lays both out again.
  store.setPaused(true);
  sessions[3].request->path = "/moved/too";
  wait();
  page({sessions[3], made(8)}, 10);
  expectFollows(store, "paused");
  EXPECT_EQ(store.searchIndex().matching(Q::parse("path:/moved")), (InspectorSearchIndex::Flags{1, 0, 0, 0, 0}));
  store.setPaused(false);
  expectFollows(store, "resumed");
  EXPECT_EQ(sequences(store.rows()), (std::vector<std::int64_t>{4, 5, 6, 7, 8}));
  EXPECT_EQ(store.searchIndex().matching(Q::parse("path:/moved")), (InspectorSearchIndex::Flags{1, 0, 0, 0, 0}));

  // An update the cap's removal shifts, then a new session older than the last row (a log read
  // again), which goes in its place.
  wait();
  InspectorSession fifth = made(5);
  fifth.id = store.rows()[1].id;
  fifth.request->path = "/moved/back";
  page({fifth, made(10)}, 12);
  expectFollows(store, "update under the cap");
  EXPECT_EQ(store.searchIndex().matching(Q::parse("path:/moved")), (InspectorSearchIndex::Flags{1, 0, 0, 0, 0}));
  wait();
  InspectorSession ninth = made(9);
  ninth.request->path = "/moved/9";
  page({ninth}, 13);
  expectFollows(store, "read again");
  EXPECT_EQ(sequences(store.rows()), (std::vector<std::int64_t>{6, 7, 8, 9, 10}));
  EXPECT_EQ(store.searchIndex().matching(Q::parse("path:/moved")), (InspectorSearchIndex::Flags{0, 0, 0, 1, 0}));

  store.clear();
  expectFollows(store, "cleared");
  EXPECT_EQ(store.searchIndex().size(), 0U);
}

// The root authority.

// The system store's program as a stand-in: writes the filter's root into the scratch bundle, or
// answers as told.
class StandInSystemStore final : public PrivilegedCommand {
 public:
  StandInSystemStore(fs::path bundle, std::string pem) : bundle_(std::move(bundle)), pem_(std::move(pem)) {}
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    ++runs;
    if (answer) return std::unexpected(*answer);
    if (command.size() == 2 && command[1] == "install") std::ofstream(bundle_) << pem_;
    return {};
  }
  std::optional<PrivilegedCommandError> answer;
  int runs = 0;

 private:
  fs::path bundle_;
  std::string pem_;
};

class InspectorStoreCATest : public InspectorStoreTest {
 protected:
  void SetUp() override {
    const fs::path pem = folder / "root.pem";
    const fs::path der = folder / "root.der";
    auto made = Subprocess::run(
        "/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                             "-keyout", (folder / "root.key").string(), "-subj", "/CN=Corvane Inspector Root", "-days",
                             "2", "-addext", "basicConstraints=critical,CA:TRUE", "-out", pem.string()});
    ASSERT_TRUE(made && made->succeeded());
    auto converted =
        Subprocess::run("/usr/bin/openssl", {"x509", "-in", pem.string(), "-outform", "DER", "-out", der.string()});
    ASSERT_TRUE(converted && converted->succeeded());
    const std::string bytes = readFile(der).value_or("");
    certificate.assign(bytes.begin(), bytes.end());
    CATrustInstaller::Places places;
    places.home = folder / "home";
    places.bundle = folder / "ca-certificates.crt";
    fs::create_directories(places.home);
    std::ofstream(places.bundle) << "";
    system = std::make_shared<StandInSystemStore>(places.bundle, readFile(pem).value_or(""));
    InspectorStore::Options o = options();
    o.trust = std::make_shared<CATrustInstaller>(system, places);
    store = std::make_unique<InspectorStore>(o);
  }
  CAStatus status(CAStatus::State state, bool withCertificate = true) {
    CAStatus s;
    s.state = state;
    s.commonName = "Corvane Inspector Root";
    if (withCertificate) s.certificate = certificate;
    return s;
  }
  void runBackground() {
    auto work = std::move(backgroundWork);
    backgroundWork.clear();
    for (auto& w : work) w();
    scheduler->runPending();
  }

  corvane::testing::TempFolder folder;
  std::vector<std::uint8_t> certificate;
  std::shared_ptr<StandInSystemStore> system;
  std::unique_ptr<InspectorStore> store;
};

TEST_F(InspectorStoreCATest, CreatesUnlessUsableThenTrustsAndEndsTrusted) {
  struct Case {
    const char* name;
    std::optional<CAStatus::State> before;
    const char* command;
  };
  const Case cases[] = {
      {"none", std::nullopt, "create"},
      {"missing", CAStatus::State::missing, "create"},
      {"key missing", CAStatus::State::keyMissing, "create"},
      {"expired", CAStatus::State::expired, "create"},
      {"ready", CAStatus::State::ready, "status"},
      {"renew soon", CAStatus::State::renewSoon, "status"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store->refreshCA();
    feed->answerCA(c.before ? std::optional<CAStatus>(status(*c.before)) : std::nullopt);
    ASSERT_EQ(store->ca().has_value(), c.before.has_value());
    store->createCA();
    ASSERT_EQ(feed->caRequests.size(), 1u);
    EXPECT_EQ(feed->caRequests.front().command, c.command);
    store->createCA();
    EXPECT_EQ(feed->caRequests.size(), 1u) << "no second run while busy";
    feed->answerCA(status(CAStatus::State::ready));
    EXPECT_TRUE(store->caBusy()) << "busy through the trust step";
    runBackground();
    EXPECT_FALSE(store->caBusy());
    EXPECT_EQ(store->caError(), std::nullopt);
    ASSERT_TRUE(store->ca());
    EXPECT_EQ(store->ca()->isTrusted, true);
  }
  EXPECT_EQ(system->runs, 6) << "a usable answer is trusted again, trusted already or not";
}

TEST_F(InspectorStoreCATest, FailuresEndTheRunWithTheirSentence) {
  struct Case {
    const char* name;
    std::optional<CAStatus> reply;
    std::optional<PrivilegedCommandError> systemAnswer;
    std::string error;
    bool keepsStatus;
  };
  const Case cases[] = {
      {"no answer", std::nullopt, std::nullopt, "The filter did not answer.", false},
      {"ready without certificate", status(CAStatus::State::ready, false), std::nullopt,
       "The certificate could not be created.", true},
      {"missing", status(CAStatus::State::missing, false), std::nullopt, "The certificate could not be created.", true},
      {"password dismissed", status(CAStatus::State::ready),
       PrivilegedCommandError{PrivilegedCommandError::Kind::cancelled, ""}, "Trust was cancelled.", true},
      {"store refused", status(CAStatus::State::ready),
       PrivilegedCommandError{PrivilegedCommandError::Kind::failed, "no"},
       "The system refused to trust the certificate: no.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    system->answer = c.systemAnswer;
    store->createCA();
    feed->answerCA(c.reply);
    runBackground();
    EXPECT_FALSE(store->caBusy());
    EXPECT_EQ(store->caError(), c.error);
    EXPECT_EQ(store->ca().has_value(), c.keepsStatus);
    if (store->ca()) {
      EXPECT_EQ(store->ca()->isTrusted, false);
    }
  }
}

TEST_F(InspectorStoreCATest, AStatusCountsAsTrustedOnlyByThisComputersStore) {
  CAStatus claimed = status(CAStatus::State::ready);
  claimed.isTrusted = true;
  store->refreshCA();
  feed->answerCA(claimed);
  EXPECT_EQ(store->ca()->isTrusted, false) << "what the filter says is not taken";
  store->refreshCA();
  feed->answerCA(std::nullopt);
  EXPECT_FALSE(store->ca()) << "no answer forgets the status";
}

}  // namespace
}  // namespace corvane
