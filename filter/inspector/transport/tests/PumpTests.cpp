// Pipes and pumps against the played flow and connection: what each read and write becomes, the
// end of one direction half-closing the other side, one chunk in flight, a pump that ends
// exactly once, and pumps and pipes that their pending completions do not keep alive.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <string>
#include <vector>

#include "corvane/filter/inspector/transport/ConnectionPipe.hpp"
#include "corvane/filter/inspector/transport/FlowPipe.hpp"
#include "corvane/filter/inspector/transport/Pump.hpp"
#include "corvane/platform/sim/SimulatedAppProxyTCPFlow.hpp"
#include "corvane/platform/sim/SimulatedNetworkConnection.hpp"

namespace corvane {
namespace {

using Bytes = RelayPipe::Bytes;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// What one read of a pipe gave.
struct ReadResult {
  bool called = false;
  std::optional<Bytes> bytes;
  std::optional<NetworkError> error;
};

class PipesTest : public ::testing::Test {
 protected:
  // Runs every handler that is ready, including those they post.
  void settle() {
    io.restart();
    io.poll();
  }

  ReadResult readOnce(RelayPipe& pipe) {
    auto result = std::make_shared<ReadResult>();
    pipe.read([result](std::optional<Bytes> bytes, std::optional<NetworkError> error) {
      result->called = true;
      result->bytes = std::move(bytes);
      result->error = std::move(error);
    });
    settle();
    return *result;
  }

  asio::io_context io;
  std::shared_ptr<SimulatedAppProxyTCPFlow> flow = std::make_shared<SimulatedAppProxyTCPFlow>(io.get_executor());
  std::shared_ptr<SimulatedNetworkConnection> connection =
      std::make_shared<SimulatedNetworkConnection>(io.get_executor());
};

TEST_F(PipesTest, PushedBackBytesAndEndOfStreamAreReplayedWithoutTouchingTheFlow) {
  FlowPipe pipe(flow, io.get_executor());
  pipe.pushedBack = text("GET / HTTP/1.1\r\n");
  pipe.pushedBackEOF = true;

  const ReadResult first = readOnce(pipe);
  ASSERT_TRUE(first.called);
  EXPECT_EQ(first.bytes, text("GET / HTTP/1.1\r\n"));
  EXPECT_FALSE(first.error);
  for (int later = 0; later < 3; ++later) {
    const ReadResult next = readOnce(pipe);
    ASSERT_TRUE(next.called);
    EXPECT_FALSE(next.bytes);
    EXPECT_FALSE(next.error);
  }
  EXPECT_EQ(flow->readCalls(), 0u);
}

TEST_F(PipesTest, FlowReadsAreNormalised) {
  struct Case {
    const char* name;
    std::optional<Bytes> given;
    std::optional<NetworkError> error;
    std::optional<Bytes> bytes;
    bool failed;
  };
  const std::vector<Case> cases = {
      {"data", text("abc"), std::nullopt, text("abc"), false},
      {"no data", std::nullopt, std::nullopt, std::nullopt, false},
      {"empty data", Bytes{}, std::nullopt, std::nullopt, false},
      {"error", std::nullopt, NetworkError{"connection reset", 104}, std::nullopt, true},
      {"error with data", text("abc"), NetworkError{"connection reset", 104}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowPipe pipe(flow, io.get_executor());
    auto result = std::make_shared<ReadResult>();
    pipe.read([result](std::optional<Bytes> bytes, std::optional<NetworkError> error) {
      result->called = true;
      result->bytes = std::move(bytes);
      result->error = std::move(error);
    });
    settle();
    EXPECT_FALSE(result->called) << "answered before the flow was";
    ASSERT_TRUE(flow->completeRead(c.given, c.error));
    settle();
    ASSERT_TRUE(result->called);
    EXPECT_EQ(result->bytes, c.bytes);
    EXPECT_EQ(result->error.has_value(), c.failed);
  }
}

TEST_F(PipesTest, ConnectionReceiveBoundsAndEndTogetherWithBytes) {
  auto pipe = std::make_shared<ConnectionPipe>(connection, io.get_executor());
  auto first = std::make_shared<ReadResult>();
  pipe->read([first](std::optional<Bytes> bytes, std::optional<NetworkError> error) {
    first->called = true;
    first->bytes = std::move(bytes);
    first->error = std::move(error);
  });
  ASSERT_EQ(connection->receives().size(), 1u);
  EXPECT_EQ(connection->receives()[0].minimum, 1u);
  EXPECT_EQ(connection->receives()[0].maximum, 65536u);
  ASSERT_TRUE(connection->completeReceive(Bytes(10, 'x'), true));
  settle();
  ASSERT_TRUE(first->called);
  EXPECT_EQ(first->bytes, Bytes(10, 'x'));

  const ReadResult next = readOnce(*pipe);
  ASSERT_TRUE(next.called);
  EXPECT_FALSE(next.bytes);
  EXPECT_FALSE(next.error);
  EXPECT_EQ(connection->receives().size(), 1u) << "no second receive after the end was seen";
}

TEST_F(PipesTest, ConnectionErrorWithBytesDeliversBytesThenEndOfStream) {
  auto pipe = std::make_shared<ConnectionPipe>(connection, io.get_executor());
  auto first = std::make_shared<ReadResult>();
  pipe->read([first](std::optional<Bytes> bytes, std::optional<NetworkError> error) {
    first->called = true;
    first->bytes = std::move(bytes);
    first->error = std::move(error);
  });
  connection->completeReceive(text("last"), false, NetworkError{"connection reset", 104});
  settle();
  EXPECT_EQ(first->bytes, text("last"));
  EXPECT_FALSE(first->error);
  const ReadResult next = readOnce(*pipe);
  EXPECT_TRUE(next.called);
  EXPECT_FALSE(next.bytes);
  EXPECT_FALSE(next.error);
}

TEST_F(PipesTest, ConnectionEmptyReceiveIsRetriedSilently) {
  auto pipe = std::make_shared<ConnectionPipe>(connection, io.get_executor());
  int calls = 0;
  std::optional<Bytes> got;
  pipe->read([&](std::optional<Bytes> bytes, std::optional<NetworkError>) {
    ++calls;
    got = std::move(bytes);
  });
  connection->completeReceive(std::nullopt, false);
  settle();
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(connection->receives().size(), 2u);
  EXPECT_EQ(connection->receives()[1].minimum, 1u);
  EXPECT_EQ(connection->receives()[1].maximum, 65536u);
  connection->completeReceive(Bytes{}, false);
  settle();
  EXPECT_EQ(calls, 0);
  connection->completeReceive(text("hello"), false);
  settle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, text("hello"));
}

TEST_F(PipesTest, ConnectionReportsErrorAndEndWithoutBytes) {
  auto pipe = std::make_shared<ConnectionPipe>(connection, io.get_executor());
  auto failed = std::make_shared<ReadResult>();
  pipe->read([failed](std::optional<Bytes> bytes, std::optional<NetworkError> error) {
    failed->called = true;
    failed->bytes = std::move(bytes);
    failed->error = std::move(error);
  });
  connection->completeReceive(std::nullopt, false, NetworkError{"timed out", 110});
  settle();
  ASSERT_TRUE(failed->called);
  ASSERT_TRUE(failed->error);
  EXPECT_EQ(failed->error->description, "timed out");

  auto ended = std::make_shared<ReadResult>();
  pipe->read([ended](std::optional<Bytes> bytes, std::optional<NetworkError> error) {
    ended->called = true;
    ended->bytes = std::move(bytes);
    ended->error = std::move(error);
  });
  connection->completeReceive(std::nullopt, true);
  settle();
  EXPECT_TRUE(ended->called);
  EXPECT_FALSE(ended->bytes);
  EXPECT_FALSE(ended->error);
}

TEST_F(PipesTest, ConnectionWritesAndHalfClosesWithTheirContexts) {
  auto pipe = std::make_shared<ConnectionPipe>(connection, io.get_executor());
  std::optional<std::optional<NetworkError>> written;
  pipe->write(text("abc"), [&](std::optional<NetworkError> error) { written = error; });
  pipe->closeWrite();
  settle();
  ASSERT_TRUE(written.has_value());
  EXPECT_FALSE(written->has_value());
  ASSERT_EQ(connection->sends().size(), 2u);
  EXPECT_EQ(connection->sends()[0].content, text("abc"));
  EXPECT_EQ(connection->sends()[0].context, SendContext::defaultMessage);
  EXPECT_TRUE(connection->sends()[0].isComplete);
  EXPECT_FALSE(connection->sends()[1].content);
  EXPECT_EQ(connection->sends()[1].context, SendContext::finalMessage);
  EXPECT_TRUE(connection->sends()[1].isComplete);
}

// A relay's two pumps over the played flow and connection, recording how each direction ended.
class PumpTest : public PipesTest {
 protected:
  struct Ending {
    int calls = 0;
    std::optional<NetworkError> error;
  };

  PumpPtr pump(RelayPipePtr source, RelayPipePtr sink, Ending& ending, std::vector<Bytes>* tapped = nullptr) {
    Pump::Tap tap;
    if (tapped != nullptr) tap = [tapped](const Bytes& chunk) { tapped->push_back(chunk); };
    return Pump::make(std::move(source), std::move(sink), std::move(tap),
                      [&ending](Pump&, std::optional<NetworkError> e) {
                        ++ending.calls;
                        ending.error = std::move(e);
                      });
  }

  std::shared_ptr<FlowPipe> programSide = std::make_shared<FlowPipe>(flow, io.get_executor());
  std::shared_ptr<ConnectionPipe> serverSide = std::make_shared<ConnectionPipe>(connection, io.get_executor());
  Ending upEnding;
  Ending downEnding;
};

TEST_F(PumpTest, ProgramEndHalfClosesUpstreamWhileServerBytesKeepFlowing) {
  std::vector<Bytes> tapped;
  const PumpPtr up = pump(programSide, serverSide, upEnding, &tapped);
  const PumpPtr down = pump(serverSide, programSide, downEnding);
  up->start();
  down->start();
  settle();

  flow->completeRead(text("request"));
  settle();
  flow->completeRead(std::nullopt);  // the program closed its sending side
  settle();
  ASSERT_EQ(connection->sends().size(), 2u);
  EXPECT_EQ(connection->sends()[0].content, text("request"));
  EXPECT_EQ(connection->sends()[1].context, SendContext::finalMessage);
  EXPECT_EQ(upEnding.calls, 1);
  EXPECT_FALSE(upEnding.error);
  EXPECT_EQ(up->bytes(), 7);
  EXPECT_EQ(tapped, std::vector<Bytes>{text("request")});
  EXPECT_EQ(flow->writeCloses(), 0);

  connection->completeReceive(text("resp"), false);
  settle();
  connection->completeReceive(text("onse"), true);
  settle();
  EXPECT_EQ(flow->written(), text("response"));
  EXPECT_EQ(flow->writeCloses(), 1);
  EXPECT_EQ(downEnding.calls, 1);
  EXPECT_FALSE(downEnding.error);
  EXPECT_EQ(down->bytes(), 8);
  EXPECT_EQ(upEnding.calls, 1);
}

TEST_F(PumpTest, OneChunkInFlightUntilTheSinkTakesIt) {
  flow->setWritesCompleteAtOnce(false);
  const PumpPtr down = pump(serverSide, programSide, downEnding);
  down->start();
  connection->completeReceive(text("first"), false);
  settle();
  EXPECT_EQ(flow->waitingWrites(), 1u);
  EXPECT_EQ(connection->receives().size(), 1u) << "read again before the write completed";
  flow->completeWrite();
  settle();
  EXPECT_EQ(connection->receives().size(), 2u);
}

TEST_F(PumpTest, WriteFailureEndsOnceAndStillCountsTheChunk) {
  connection->setSendsCompleteAtOnce(false);
  std::vector<Bytes> tapped;
  const PumpPtr up = pump(programSide, serverSide, upEnding, &tapped);
  up->start();
  flow->completeRead(text("12345"));
  settle();
  connection->completeSend(NetworkError{"broken pipe", 32});
  settle();
  EXPECT_EQ(upEnding.calls, 1);
  ASSERT_TRUE(upEnding.error);
  EXPECT_EQ(upEnding.error->description, "broken pipe");
  EXPECT_EQ(up->bytes(), 5);
  EXPECT_TRUE(up->isDone());
  EXPECT_EQ(flow->waitingReads(), 0u) << "no read after a failed write";
  EXPECT_EQ(connection->sends().size(), 1u) << "a failed direction does not half-close";
}

TEST_F(PumpTest, ReadErrorEndsWithoutHalfClosingTheSink) {
  const PumpPtr up = pump(programSide, serverSide, upEnding);
  up->start();
  flow->completeRead(std::nullopt, NetworkError{"connection reset", 104});
  settle();
  EXPECT_EQ(upEnding.calls, 1);
  EXPECT_TRUE(upEnding.error);
  EXPECT_TRUE(connection->sends().empty());
}

TEST_F(PumpTest, LateCompletionsAfterStopDoNothing) {
  flow->setWritesCompleteAtOnce(false);
  std::vector<Bytes> tapped;
  const PumpPtr down = pump(serverSide, programSide, downEnding, &tapped);
  down->start();
  down->stop();
  connection->completeReceive(text("late"), false);
  settle();
  EXPECT_EQ(down->bytes(), 0);
  EXPECT_TRUE(tapped.empty());
  EXPECT_TRUE(flow->written().empty());
  EXPECT_EQ(downEnding.calls, 0);

  // A write that was in flight when the relay stopped neither reads on nor reports.
  const PumpPtr up = pump(programSide, serverSide, upEnding);
  connection->setSendsCompleteAtOnce(false);
  up->start();
  flow->completeRead(text("x"));
  settle();
  up->stop();
  connection->completeSend(NetworkError{"broken pipe", 32});
  settle();
  EXPECT_EQ(upEnding.calls, 0);
  EXPECT_EQ(flow->waitingReads(), 0u);
}

// A relay that lets its pumps and pipes go while both reads wait (on the flow and on the
// connection, which keep the completions) frees them then; the answers that come later find nothing.
TEST_F(PumpTest, PumpsLetGoOfWithReadsOutstandingAreFreedAndLateAnswersIgnored) {
  PumpPtr up = pump(programSide, serverSide, upEnding);
  PumpPtr down = pump(serverSide, programSide, downEnding);
  up->start();
  down->start();
  settle();
  ASSERT_EQ(flow->waitingReads(), 1u);
  ASSERT_EQ(connection->waitingReceives(), 1u);
  const std::weak_ptr<Pump> watchedUp = up;
  const std::weak_ptr<Pump> watchedDown = down;
  const std::weak_ptr<ConnectionPipe> watchedServer = serverSide;
  up.reset();
  down.reset();
  serverSide.reset();
  programSide.reset();
  EXPECT_TRUE(watchedUp.expired()) << "the flow's waiting read holds the up pump";
  EXPECT_TRUE(watchedDown.expired()) << "the connection's waiting receive holds the down pump";
  EXPECT_TRUE(watchedServer.expired()) << "the connection's waiting receive holds its pipe";

  flow->completeRead(text("late"));
  ASSERT_TRUE(connection->completeReceive(text("late"), false));
  settle();
  EXPECT_TRUE(connection->sends().empty());
  EXPECT_TRUE(flow->written().empty());
  EXPECT_EQ(upEnding.calls, 0);
  EXPECT_EQ(downEnding.calls, 0);
}

}  // namespace
}  // namespace corvane
