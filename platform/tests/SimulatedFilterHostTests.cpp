// The simulated filter host: verdicts, held flows resumed once, data in peek-sized chunks, the
// ends of each way, stopping, and many flows at once.

#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FakeFilterHostDelegate.hpp"
#include "corvane/platform/AuditToken.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/sim/SimulatedFilterHost.hpp"

namespace corvane {
namespace {

using Status = SimulatedFilterHost::FlowStatus;
using testing::FakeFilterHostDelegate;
constexpr auto outbound = FilterFlowDirection::outbound;
constexpr auto inbound = FilterFlowDirection::inbound;

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }
std::string textOf(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

NewFlow tcpFlow() {
  NewFlow flow;
  flow.identifier = Uuid::random();
  const AuditToken::Bytes token = AuditToken{4242, 9, 2049, 77}.bytes();
  flow.sourceAppAuditToken.assign(token.begin(), token.end());
  flow.sourceProcessAuditToken = flow.sourceAppAuditToken;
  flow.remoteEndpoint = FilterEndpoint{"93.184.216.34", 443};
  flow.remoteHostname = "example.com";
  flow.localEndpoint = FilterEndpoint{"10.0.0.2", 50000};
  flow.socketProtocol = 6;
  return flow;
}

class SimulatedFilterHostTest : public ::testing::Test {
 protected:
  void start() { ASSERT_TRUE(host->start(delegate).has_value()); }

  // A started flow under filter-data with the peeks given.
  Uuid watchedFlow(std::uint64_t peekOutbound, std::uint64_t peekInbound, bool filterInbound = true) {
    delegate->onNewFlow = [=](const NewFlow&) {
      return NewFlowVerdict::filterData(filterInbound, peekInbound, true, peekOutbound);
    };
    start();
    const NewFlow flow = tcpFlow();
    EXPECT_TRUE(host->injectNewFlow(flow).has_value());
    return flow.identifier;
  }

  SimulatedFilterHost::FlowState state(const Uuid& id) const {
    auto found = host->flowState(id);
    EXPECT_TRUE(found.has_value());
    return found.value_or(SimulatedFilterHost::FlowState{});
  }

  std::shared_ptr<FakeFilterHostDelegate> delegate = std::make_shared<FakeFilterHostDelegate>();
  std::shared_ptr<SimulatedFilterHost> host = std::make_shared<SimulatedFilterHost>();
};

// --- New flows

TEST_F(SimulatedFilterHostTest, EachVerdictOfTheProviderIsReturnedAndPutInForce) {
  struct Case {
    NewFlowVerdict verdict;
    Status status;
  };
  const std::vector<Case> cases = {
      {NewFlowVerdict::allow(), Status::allowed},
      {NewFlowVerdict::drop(), Status::dropped},
      {NewFlowVerdict::pause(), Status::paused},
      {NewFlowVerdict::filterData(true, 65535, true, 1048576), Status::filtering},
  };
  std::size_t next = 0;
  delegate->onNewFlow = [&](const NewFlow&) { return cases[next].verdict; };
  start();
  for (; next < cases.size(); ++next) {
    const NewFlow flow = tcpFlow();
    auto verdict = host->injectNewFlow(flow);
    ASSERT_TRUE(verdict.has_value()) << verdict.error().message;
    EXPECT_EQ(*verdict, cases[next].verdict);
    EXPECT_EQ(state(flow.identifier).status, cases[next].status);
    EXPECT_EQ(state(flow.identifier).verdict, cases[next].verdict);
    EXPECT_EQ(delegate->flows().back(), flow);
  }
}

TEST_F(SimulatedFilterHostTest, FlowsAreRefusedWhileStoppedAndForAKnownIdentifier) {
  const NewFlow flow = tcpFlow();
  auto early = host->injectNewFlow(flow);
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error().message, "The filter host is not running.");

  EXPECT_FALSE(host->start(nullptr).has_value());
  start();
  EXPECT_FALSE(host->start(delegate).has_value()) << "a second start must be refused";
  ASSERT_TRUE(host->injectNewFlow(flow).has_value());
  auto again = host->injectNewFlow(flow);
  ASSERT_FALSE(again.has_value());
  EXPECT_NE(again.error().message.find(flow.identifier.text()), std::string::npos);
  EXPECT_EQ(delegate->flows().size(), 1u);
}

// Whichever call about a flow throws, the flow ends dropped and the failure is logged.
TEST_F(SimulatedFilterHostTest, AProviderThatThrowsDropsTheFlow) {
  {
    ScopedLogCapture capture;
    delegate->onNewFlow = [](const NewFlow&) -> NewFlowVerdict { throw std::runtime_error("broken"); };
    start();
    const NewFlow flow = tcpFlow();
    auto verdict = host->injectNewFlow(flow);
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(*verdict, NewFlowVerdict::drop());
    EXPECT_EQ(state(flow.identifier).status, Status::dropped);
    EXPECT_TRUE(capture.sink().contains("The provider failed on a new flow, which is dropped: broken."));
  }
  struct Case {
    const char* name;
    // Throws from the data or the end handler, and hands the flow what reaches it.
    std::function<void(FakeFilterHostDelegate&)> fail;
    std::function<std::expected<SimulatedFilterHost::DataOutcome, FilterHostError>(const Uuid&)> deliver;
  };
  const std::vector<Case> cases = {
      {"its bytes",
       [](FakeFilterHostDelegate& d) {
         d.onData = [](const FakeFilterHostDelegate::Chunk&) -> DataVerdict { throw 7; };
       },
       [this](const Uuid& id) { return host->injectData(id, outbound, bytesOf("GET /")); }},
      {"its end",
       [](FakeFilterHostDelegate& d) {
         d.onComplete = [](const FakeFilterHostDelegate::Completion&) -> DataVerdict {
           throw std::runtime_error("end");
         };
       },
       [this](const Uuid& id) { return host->completeData(id, inbound); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = std::make_shared<SimulatedFilterHost>();
    delegate = std::make_shared<FakeFilterHostDelegate>();
    c.fail(*delegate);
    ScopedLogCapture capture;
    const Uuid id = watchedFlow(1024, 1024);
    auto outcome = c.deliver(id);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ(outcome->verdicts, std::vector{DataVerdict::drop()});
    EXPECT_EQ(outcome->state.status, Status::dropped);
    EXPECT_EQ(outcome->state.outboundPassed + outcome->state.inboundPassed, 0u);
    EXPECT_TRUE(capture.sink().contains("The provider failed on ")) << "nothing logged";
  }
}

// A stop always finishes, whatever the provider does with the news.
TEST_F(SimulatedFilterHostTest, AProviderThatThrowsOnTheStopIsLoggedAndTheHostStops) {
  delegate->onStopped = [](FilterStopReason) { throw std::runtime_error("stopped badly"); };
  start();
  ScopedLogCapture capture;
  host->stop();
  EXPECT_FALSE(host->isRunning());
  EXPECT_EQ(delegate->stops(), std::vector<FilterStopReason>{FilterStopReason::userInitiated});
  EXPECT_TRUE(capture.sink().contains("The provider failed on the host's stop: stopped badly."));
}

// --- Held flows

TEST_F(SimulatedFilterHostTest, AHeldFlowIsResumedOnceAndLaterResumesAreRefused) {
  delegate->onNewFlow = [](const NewFlow&) { return NewFlowVerdict::pause(); };
  std::vector<SimulatedFilterHost::Resume> observed;
  host->addResumeObserver([&](const SimulatedFilterHost::Resume& resume) { observed.push_back(resume); });
  start();
  const NewFlow flow = tcpFlow();
  ASSERT_EQ(host->injectNewFlow(flow), NewFlowVerdict::pause());
  EXPECT_FALSE(host->injectData(flow.identifier, outbound, bytesOf("GET")).has_value())
      << "a held flow carries no data";

  const NewFlowVerdict filterData = NewFlowVerdict::filterData(true, 1048576, true, 1048576);
  host->resumeFlow(flow.identifier, filterData);
  host->resumeFlow(flow.identifier, NewFlowVerdict::drop());

  const auto after = state(flow.identifier);
  EXPECT_EQ(after.status, Status::filtering);
  EXPECT_EQ(after.verdict, filterData);
  EXPECT_TRUE(after.resumed);
  const std::vector<SimulatedFilterHost::Resume> once = {{flow.identifier, filterData}};
  EXPECT_EQ(host->resumes(), once);
  EXPECT_EQ(observed, once);
  EXPECT_EQ(host->acceptedResumes(), 1u);
  EXPECT_EQ(host->refusedResumes(), 1u);
}

TEST_F(SimulatedFilterHostTest, ResumesOfFlowsThatAreNotHeldChangeNothing) {
  delegate->onNewFlow = [](const NewFlow& flow) {
    return flow.socketProtocol == 17 ? NewFlowVerdict::allow() : NewFlowVerdict::pause();
  };
  start();
  NewFlow held = tcpFlow();
  NewFlow allowed = tcpFlow();
  allowed.socketProtocol = 17;
  ASSERT_TRUE(host->injectNewFlow(held).has_value());
  ASSERT_TRUE(host->injectNewFlow(allowed).has_value());

  host->resumeFlow(Uuid::random(), NewFlowVerdict::allow());     // unknown
  host->resumeFlow(allowed.identifier, NewFlowVerdict::drop());  // never held
  host->resumeFlow(held.identifier, NewFlowVerdict::pause());    // pause answers nothing
  EXPECT_EQ(host->refusedResumes(), 3u);
  EXPECT_EQ(state(allowed.identifier).status, Status::allowed);
  EXPECT_EQ(state(held.identifier).status, Status::paused);
  EXPECT_TRUE(host->resumes().empty());

  host->resumeFlow(held.identifier, NewFlowVerdict::drop());
  EXPECT_EQ(state(held.identifier).status, Status::dropped);
  EXPECT_EQ(host->acceptedResumes(), 1u);
}

TEST_F(SimulatedFilterHostTest, AResumeThatOvertakesThePauseTakesEffectWhenThePauseArrives) {
  // An answer can come back before the provider's handler has returned pause.
  delegate->onNewFlow = [&](const NewFlow& flow) {
    host->resumeFlow(flow.identifier, NewFlowVerdict::allow());
    host->resumeFlow(flow.identifier, NewFlowVerdict::drop());
    return flow.socketProtocol == 6 ? NewFlowVerdict::pause() : NewFlowVerdict::drop();
  };
  start();
  const NewFlow paused = tcpFlow();
  ASSERT_EQ(host->injectNewFlow(paused), NewFlowVerdict::pause());
  EXPECT_EQ(state(paused.identifier).status, Status::allowed);
  EXPECT_TRUE(state(paused.identifier).resumed);
  EXPECT_EQ(host->acceptedResumes(), 1u);
  EXPECT_EQ(host->refusedResumes(), 1u) << "the second early resume";

  // Not held after all: the early resume is refused and the verdict stands.
  NewFlow dropped = tcpFlow();
  dropped.socketProtocol = 17;
  ASSERT_EQ(host->injectNewFlow(dropped), NewFlowVerdict::drop());
  EXPECT_EQ(state(dropped.identifier).status, Status::dropped);
  EXPECT_EQ(host->acceptedResumes(), 1u);
  EXPECT_EQ(host->refusedResumes(), 3u);
}

TEST_F(SimulatedFilterHostTest, StoppingDropsHeldFlowsAndTellsTheProviderOnce) {
  delegate->onNewFlow = [](const NewFlow&) { return NewFlowVerdict::pause(); };
  start();
  const NewFlow flow = tcpFlow();
  ASSERT_TRUE(host->injectNewFlow(flow).has_value());

  host->systemStop(FilterStopReason::providerFailed);
  host->stop();
  EXPECT_EQ(delegate->stops(), std::vector<FilterStopReason>{FilterStopReason::providerFailed});
  EXPECT_FALSE(host->isRunning());
  EXPECT_EQ(state(flow.identifier).status, Status::dropped);
  host->resumeFlow(flow.identifier, NewFlowVerdict::allow());
  EXPECT_EQ(host->acceptedResumes(), 0u);
  EXPECT_EQ(host->refusedResumes(), 1u);
  EXPECT_FALSE(host->injectNewFlow(tcpFlow()).has_value());

  // The host can run again, as the system may start a filter many times.
  start();
  EXPECT_TRUE(host->injectNewFlow(tcpFlow()).has_value());
  host->stop();
  EXPECT_EQ(delegate->stops().size(), 2u);
  EXPECT_EQ(delegate->stops().back(), FilterStopReason::userInitiated);
}

TEST_F(SimulatedFilterHostTest, ManyFlowsAtOnceAreEachResumedExactlyOnce) {
  // Odd flows (by socket protocol) are held; racing resumers answer each held flow twice.
  delegate->onNewFlow = [](const NewFlow& flow) {
    return flow.socketProtocol % 2 == 1 ? NewFlowVerdict::pause() : NewFlowVerdict::filterData(true, 8, true, 8);
  };
  std::mutex observedMutex;
  std::map<Uuid, int> observed;
  host->addResumeObserver([&](const SimulatedFilterHost::Resume& resume) {
    std::lock_guard lock(observedMutex);
    ++observed[resume.flow];
  });
  start();

  constexpr int threads = 8;
  constexpr int flowsPerThread = 50;
  std::vector<std::vector<Uuid>> held(threads);
  std::vector<std::thread> injectors;
  for (int t = 0; t < threads; ++t) {
    injectors.emplace_back([&, t] {
      for (int i = 0; i < flowsPerThread; ++i) {
        NewFlow flow = tcpFlow();
        flow.socketProtocol = i % 2 == 1 ? 17 : 6;
        auto verdict = host->injectNewFlow(flow);
        ASSERT_TRUE(verdict.has_value());
        if (verdict->kind == NewFlowVerdict::Kind::pause) {
          held[t].push_back(flow.identifier);
        } else {
          auto outcome = host->injectData(flow.identifier, outbound, bytesOf("0123456789abcdef"));
          ASSERT_TRUE(outcome.has_value());
          EXPECT_EQ(outcome->state.outboundPassed, 16u);
        }
      }
    });
  }
  for (std::thread& injector : injectors) injector.join();

  std::vector<std::thread> resumers;
  for (int r = 0; r < 2 * threads; ++r) {
    resumers.emplace_back([&, r] {
      for (const Uuid& id : held[r % threads]) host->resumeFlow(id, NewFlowVerdict::allow());
    });
  }
  for (std::thread& resumer : resumers) resumer.join();

  const std::size_t heldCount = threads * flowsPerThread / 2;
  EXPECT_EQ(host->acceptedResumes(), heldCount);
  EXPECT_EQ(host->refusedResumes(), heldCount);
  EXPECT_EQ(observed.size(), heldCount);
  for (const auto& [id, count] : observed) EXPECT_EQ(count, 1) << id.text();
  // Every 16-byte chunk reached the provider as two 8-byte chunks.
  EXPECT_EQ(delegate->chunks().size(), 2 * heldCount);
}

// --- Data

TEST_F(SimulatedFilterHostTest, BytesReachTheProviderInChunksNoLargerThanThePeek) {
  const Uuid id = watchedFlow(4, 1048576);
  delegate->onData = [](const FakeFilterHostDelegate::Chunk& chunk) {
    return DataVerdict::passAndPeek(chunk.bytes.size(), chunk.offset + chunk.bytes.size() < 10 ? 4 : 1048576);
  };
  auto outcome = host->injectData(id, outbound, bytesOf("0123456789"));
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;

  const std::vector<FakeFilterHostDelegate::Chunk> expected = {
      {id, outbound, 0, bytesOf("0123")}, {id, outbound, 4, bytesOf("4567")}, {id, outbound, 8, bytesOf("89")}};
  EXPECT_EQ(delegate->chunks(), expected);
  EXPECT_EQ(outcome->verdicts.size(), 3u);
  EXPECT_EQ(outcome->state.outboundPassed, 10u);
  EXPECT_EQ(outcome->state.outboundWaiting, 0u);

  // The last answer asked for 1 MiB: the next bytes come whole, at their offset.
  ASSERT_TRUE(host->injectData(id, outbound, bytesOf("abcdefgh")).has_value());
  EXPECT_EQ(delegate->chunks().back(), (FakeFilterHostDelegate::Chunk{id, outbound, 10, bytesOf("abcdefgh")}));
}

TEST_F(SimulatedFilterHostTest, BytesNotPassedAreShownAgainWithTheNextOnes) {
  // The provider wants to see a whole line before it lets anything through.
  const Uuid id = watchedFlow(100, 100);
  delegate->onData = [](const FakeFilterHostDelegate::Chunk& chunk) {
    const std::string text = textOf(chunk.bytes);
    const auto end = text.find('\n');
    return end == std::string::npos ? DataVerdict::passAndPeek(0, 100) : DataVerdict::passAndPeek(end + 1, 100);
  };

  auto first = host->injectData(id, outbound, bytesOf("GET /"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->verdicts, std::vector<DataVerdict>{DataVerdict::passAndPeek(0, 100)});
  EXPECT_EQ(first->state.outboundPassed, 0u);
  EXPECT_EQ(first->state.outboundWaiting, 5u);

  auto second = host->injectData(id, outbound, bytesOf(" HTTP\nHost"));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->state.outboundPassed, 11u);
  EXPECT_EQ(second->state.outboundWaiting, 4u);
  // "Host" was seen already: it comes again only with bytes the provider has not seen.
  const std::vector<FakeFilterHostDelegate::Chunk> expected = {{id, outbound, 0, bytesOf("GET /")},
                                                               {id, outbound, 0, bytesOf("GET / HTTP\nHost")}};
  EXPECT_EQ(delegate->chunks(), expected);

  ASSERT_TRUE(host->injectData(id, outbound, bytesOf(": a\n")).has_value());
  EXPECT_EQ(delegate->chunks().back(), (FakeFilterHostDelegate::Chunk{id, outbound, 11, bytesOf("Host: a\n")}));
  EXPECT_EQ(host->flowState(id)->outboundPassed, 19u);
}

TEST_F(SimulatedFilterHostTest, DropAndAllowAnswersEndTheWatch) {
  struct Case {
    DataVerdict answer;
    Status status;
    std::uint64_t inboundPassedAfter;
  };
  for (const Case& c :
       {Case{DataVerdict::drop(), Status::dropped, 0}, Case{DataVerdict::allow(), Status::allowed, 3}}) {
    SCOPED_TRACE(c.status == Status::dropped ? "drop" : "allow");
    delegate = std::make_shared<FakeFilterHostDelegate>();
    host = std::make_shared<SimulatedFilterHost>();
    const Uuid id = watchedFlow(1048576, 1048576);
    delegate->onData = [&](const FakeFilterHostDelegate::Chunk&) { return c.answer; };

    auto outcome = host->injectData(id, outbound, bytesOf("hello"));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->state.status, c.status);
    EXPECT_EQ(outcome->state.outboundPassed, c.status == Status::allowed ? 5u : 0u);
    auto later = host->injectData(id, inbound, bytesOf("bye"));
    ASSERT_TRUE(later.has_value());
    EXPECT_TRUE(later->verdicts.empty());
    EXPECT_EQ(later->state.inboundPassed, c.inboundPassedAfter);
    EXPECT_EQ(delegate->chunks().size(), 1u) << "nothing more is shown";
  }
}

TEST_F(SimulatedFilterHostTest, AWayNotFilteredPassesUnseen) {
  const Uuid id = watchedFlow(1048576, 0, /*filterInbound=*/false);
  auto outcome = host->injectData(id, inbound, bytesOf("response"));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_TRUE(outcome->verdicts.empty());
  EXPECT_EQ(outcome->state.inboundPassed, 8u);
  EXPECT_TRUE(delegate->chunks().empty());
}

TEST_F(SimulatedFilterHostTest, TheEndOfOneWayLeavesTheOtherWatchedAndBothEndsCloseTheFlow) {
  const Uuid id = watchedFlow(1048576, 1048576);
  auto outEnd = host->completeData(id, outbound);
  ASSERT_TRUE(outEnd.has_value());
  EXPECT_EQ(outEnd->verdicts, std::vector<DataVerdict>{DataVerdict::allow()});
  EXPECT_EQ(outEnd->state.status, Status::filtering);
  EXPECT_FALSE(host->injectData(id, outbound, bytesOf("late")).has_value()) << "that way has ended";
  EXPECT_FALSE(host->completeData(id, outbound).has_value()) << "it ends once";

  ASSERT_TRUE(host->injectData(id, inbound, bytesOf("answer")).has_value());
  EXPECT_EQ(delegate->chunks().size(), 1u) << "the other way is still watched";

  auto inEnd = host->completeData(id, inbound);
  ASSERT_TRUE(inEnd.has_value());
  EXPECT_EQ(inEnd->state.status, Status::closed);
  const std::vector<FakeFilterHostDelegate::Completion> expected = {{id, outbound}, {id, inbound}};
  EXPECT_EQ(delegate->completions(), expected);
}

TEST_F(SimulatedFilterHostTest, AtTheEndWaitingBytesPassOnlyAsFarAsTheAnswerLets) {
  struct Case {
    DataVerdict answer;
    std::uint64_t passed;
    Status status;
  };
  for (const Case& c :
       {Case{DataVerdict::passAndPeek(2, 0), 2, Status::filtering}, Case{DataVerdict::allow(), 6, Status::filtering},
        Case{DataVerdict::drop(), 0, Status::dropped}}) {
    delegate = std::make_shared<FakeFilterHostDelegate>();
    host = std::make_shared<SimulatedFilterHost>();
    const Uuid id = watchedFlow(1048576, 1048576);
    delegate->onData = [](const FakeFilterHostDelegate::Chunk&) { return DataVerdict::passAndPeek(0, 1048576); };
    delegate->onComplete = [&](const FakeFilterHostDelegate::Completion&) { return c.answer; };
    ASSERT_TRUE(host->injectData(id, outbound, bytesOf("abcdef")).has_value());
    auto outcome = host->completeData(id, outbound);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->state.outboundPassed, c.passed);
    EXPECT_EQ(outcome->state.outboundWaiting, 0u);
    EXPECT_EQ(outcome->state.status, c.status);
  }
}

TEST_F(SimulatedFilterHostTest, DataRequestsNameAKnownFlowAndOneWay) {
  const Uuid id = watchedFlow(10, 10);
  EXPECT_FALSE(host->injectData(Uuid::random(), outbound, bytesOf("x")).has_value());
  EXPECT_FALSE(host->injectData(id, FilterFlowDirection::any, bytesOf("x")).has_value());
  EXPECT_FALSE(host->completeData(Uuid::random(), inbound).has_value());
  EXPECT_TRUE(delegate->chunks().empty());
}

TEST_F(SimulatedFilterHostTest, OnlyTheNewestFinishedFlowsAreRemembered) {
  host = std::make_shared<SimulatedFilterHost>(SimulatedFilterHost::Options{2, 10});
  delegate->onNewFlow = [](const NewFlow&) { return NewFlowVerdict::drop(); };
  start();
  std::vector<NewFlow> flows = {tcpFlow(), tcpFlow(), tcpFlow()};
  for (const NewFlow& flow : flows) ASSERT_TRUE(host->injectNewFlow(flow).has_value());
  EXPECT_FALSE(host->flowState(flows[0].identifier).has_value());
  EXPECT_TRUE(host->flowState(flows[1].identifier).has_value());
  EXPECT_TRUE(host->flowState(flows[2].identifier).has_value());
  // A forgotten identifier is free again.
  EXPECT_TRUE(host->injectNewFlow(flows[0]).has_value());
}

}  // namespace
}  // namespace corvane
