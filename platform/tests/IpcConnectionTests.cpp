// One IPC connection over a socket pair: frames in and out, handles, limits, closing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "IpcTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"

namespace corvane {
namespace {

using testing::eventually;
using testing::frameOf;
using testing::header;
using testing::Inbox;
using testing::pairedConnection;
using testing::readUntilClosed;
using testing::SocketPair;
using testing::unread;
using testing::writeAll;

json::Value numbered(int n) { return json::Value{{"event", "flowEvent:"}, {"args", json::Value::array({n})}}; }

class IpcConnectionTest : public ::testing::Test {
 protected:
  // The inboxes outlive the loop, whose closing still reports to them.
  Inbox inbox;
  Inbox otherInbox;
  std::unique_ptr<IpcLoop> loop = std::make_unique<IpcLoop>("ipc.test");
};

TEST_F(IpcConnectionTest, FramesSplitAcrossReadsOrJoinedInOneArriveWholeAndInOrder) {
  SocketPair pair;
  const int receiving = pair.here.get();
  auto peer = IpcPeer::ofSocket(receiving);
  ASSERT_TRUE(peer.has_value());
  auto connection = IpcConnection::adopt(*loop, std::move(pair.here), *peer);
  connection->start(inbox.handlers());

  const std::string stream = frameOf(numbered(1)) + frameOf(numbered(2)) + frameOf(numbered(3));
  // Each chunk is read before the next is written, so every frame and header arrives in parts.
  for (std::size_t at = 0; at < stream.size(); at += 3) {
    writeAll(pair.there.get(), std::string_view(stream).substr(at, 3));
    ASSERT_TRUE(eventually([&] { return unread(receiving) == 0; }));
  }
  ASSERT_TRUE(inbox.waitForMessages(3));
  writeAll(pair.there.get(), stream);  // three frames in one write
  ASSERT_TRUE(inbox.waitForMessages(6));

  std::vector<json::Value> expected;
  for (int round = 0; round < 2; ++round) {
    for (int n = 1; n <= 3; ++n) expected.push_back(numbered(n));
  }
  EXPECT_EQ(inbox.bodies(), expected);
  EXPECT_TRUE(inbox.closings().empty());
}

TEST_F(IpcConnectionTest, SentFramesArriveInOrder) {
  IpcFileHandle raw;
  auto connection = pairedConnection(*loop, raw);
  connection->start(inbox.handlers());
  std::string expected;
  for (int n = 0; n < 200; ++n) {
    ASSERT_EQ(connection->send(numbered(n)), IpcSendStatus::queued);
    expected += frameOf(numbered(n));
  }
  ASSERT_TRUE(eventually([&] { return connection->queuedFrames() == 0; }));
  connection->close();
  EXPECT_EQ(readUntilClosed(raw.get()), expected);
}

// A bad frame ends the connection that sent it and nothing else on the loop.
TEST_F(IpcConnectionTest, ABadFrameClosesOnlyItsOwnConnection) {
  struct Case {
    const char* name;
    std::string bytes;
    IpcCloseReason reason;
  };
  const std::vector<Case> cases = {
      {"over the limit", header(static_cast<std::uint32_t>(ipcMaxFrameBytes) + 1), IpcCloseReason::frameTooLarge},
      {"an array", header(2) + "[]", IpcCloseReason::garbledFrame},
      {"not JSON", header(3) + "{x}", IpcCloseReason::garbledFrame},
  };
  IpcFileHandle otherRaw;
  auto other = pairedConnection(*loop, otherRaw);
  other->start(otherInbox.handlers());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inbox badInbox;
    IpcFileHandle raw;
    auto bad = pairedConnection(*loop, raw);
    bad->start(badInbox.handlers());
    writeAll(raw.get(), frameOf(numbered(1)) + c.bytes);
    ASSERT_TRUE(badInbox.waitForClose());
    EXPECT_EQ(badInbox.closings(), std::vector<IpcCloseReason>{c.reason});
    EXPECT_EQ(badInbox.bodies(), std::vector<json::Value>{numbered(1)});  // the good frame before it came through
    EXPECT_EQ(readUntilClosed(raw.get()), "");                            // the peer sees the end
    EXPECT_FALSE(bad->isOpen());
    EXPECT_EQ(bad->send(numbered(2)), IpcSendStatus::closed);
  }

  writeAll(otherRaw.get(), frameOf(numbered(7)));
  ASSERT_TRUE(otherInbox.waitForMessages(1));
  ASSERT_EQ(other->send(numbered(8)), IpcSendStatus::queued);
  std::string reply(frameOf(numbered(8)).size(), '\0');
  ASSERT_EQ(::recv(otherRaw.get(), reply.data(), reply.size(), MSG_WAITALL), static_cast<ssize_t>(reply.size()));
  EXPECT_EQ(reply, frameOf(numbered(8)));
  EXPECT_TRUE(other->isOpen());
}

class IpcBothEndsTest : public IpcConnectionTest {
 protected:
  void SetUp() override {
    SocketPair pair;
    auto senderPeer = IpcPeer::ofSocket(pair.here.get());
    auto receiverPeer = IpcPeer::ofSocket(pair.there.get());
    ASSERT_TRUE(senderPeer && receiverPeer);
    sender = IpcConnection::adopt(*loop, std::move(pair.here), *senderPeer);
    receiver = IpcConnection::adopt(*loop, std::move(pair.there), *receiverPeer);
    sender->start(otherInbox.handlers());
    receiver->start(inbox.handlers());
  }

  // A regular file holding `content`, its position left at the end as a writer leaves it.
  IpcFileHandle fileWith(const std::string& name, const std::string& content) {
    IpcFileHandle fd(::open((folder / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    EXPECT_EQ(::write(fd.get(), content.data(), content.size()), static_cast<ssize_t>(content.size()));
    return fd;
  }

  testing::TempFolder folder;
  IpcConnectionPtr sender;
  IpcConnectionPtr receiver;
};

TEST_F(IpcBothEndsTest, AFileRidesOnItsOwnFrameAndIsReadFromTheStart) {
  IpcFileHandle index = fileWith("index.bin", "hello");
  const int fd = index.get();
  ASSERT_EQ(sender->send(numbered(1)), IpcSendStatus::queued);
  ASSERT_EQ(sender->send(json::Value{{"method", "updateBlocklistIndex:"}, {"args", {{{"fd", 0}}}}},
                         std::span<const int>(&fd, 1)),
            IpcSendStatus::queued);
  ASSERT_EQ(sender->send(numbered(3)), IpcSendStatus::queued);
  ASSERT_TRUE(inbox.waitForMessages(3));

  std::vector<IpcMessage> got = inbox.take();
  EXPECT_TRUE(got[0].files.empty());
  ASSERT_EQ(got[1].files.size(), 1u);
  EXPECT_TRUE(got[2].files.empty());
  EXPECT_EQ(checkRegularFile(got[1].files[0]), 5u);
  EXPECT_EQ(readRegularFile(got[1].files[0], 1024), "hello");
  EXPECT_FALSE(readRegularFile(got[1].files[0], 4).has_value());  // over the reader's limit
  EXPECT_NE(got[1].files[0].get(), fd);
  EXPECT_NE(::fcntl(fd, F_GETFD), -1);  // the sender keeps its own descriptor
}

// Frames with handles back to back, and among plain ones: each frame gets exactly its own.
TEST_F(IpcBothEndsTest, HandlesNeverMoveToANeighbouringFrame) {
  IpcFileHandle a = fileWith("a", "A");
  IpcFileHandle b = fileWith("b", "BB");
  std::vector<std::size_t> expectedSizes;
  for (int n = 0; n < 60; ++n) {
    if (n % 3 == 0) {
      ASSERT_EQ(sender->send(numbered(n)), IpcSendStatus::queued);
      expectedSizes.push_back(0);
    } else {
      const int fds[] = {a.get(), b.get()};
      const std::size_t count = n % 3 == 1 ? 1 : 2;
      ASSERT_EQ(sender->send(numbered(n), std::span<const int>(fds, count)), IpcSendStatus::queued);
      expectedSizes.push_back(count);
    }
  }
  ASSERT_TRUE(inbox.waitForMessages(60));
  std::vector<IpcMessage> got = inbox.take();
  ASSERT_EQ(got.size(), 60u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].body, numbered(static_cast<int>(i)));
    ASSERT_EQ(got[i].files.size(), expectedSizes[i]);
    if (expectedSizes[i] == 2) {
      EXPECT_EQ(readRegularFile(got[i].files[1], 16), "BB");
    }
  }
  EXPECT_TRUE(inbox.closings().empty());
}

// A frame far larger than the socket's buffer goes out in many writes and arrives in many reads;
// a handle on it still arrives with it alone.
TEST_F(IpcBothEndsTest, ALargeFrameArrivesWholeWithItsHandle) {
  IpcFileHandle a = fileWith("a", "A");
  IpcFileHandle b = fileWith("b", "BB");
  const json::Value large = {{"data", std::string(5 << 20, 'd')}};
  const int first = a.get(), second = b.get();
  ASSERT_EQ(sender->send(large, std::span<const int>(&first, 1)), IpcSendStatus::queued);
  ASSERT_EQ(sender->send(numbered(2), std::span<const int>(&second, 1)), IpcSendStatus::queued);
  ASSERT_EQ(sender->send(numbered(3)), IpcSendStatus::queued);
  ASSERT_TRUE(inbox.waitForMessages(3));
  std::vector<IpcMessage> got = inbox.take();
  EXPECT_EQ(got[0].body, large);
  ASSERT_EQ(got[0].files.size(), 1u);
  EXPECT_EQ(readRegularFile(got[0].files[0], 16), "A");
  ASSERT_EQ(got[1].files.size(), 1u);
  EXPECT_EQ(readRegularFile(got[1].files[0], 16), "BB");
  EXPECT_TRUE(got[2].files.empty());
}

TEST_F(IpcBothEndsTest, AHandleThatIsNotARegularFileIsRefusedByTheReceiver) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  IpcFileHandle readEnd(pipeEnds[0]), writeEnd(pipeEnds[1]);
  IpcFileHandle directory(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int fds[] = {readEnd.get(), directory.get()};
  ASSERT_EQ(sender->send(numbered(1), std::span<const int>(fds, 2)), IpcSendStatus::queued);
  ASSERT_TRUE(inbox.waitForMessages(1));
  std::vector<IpcMessage> got = inbox.take();
  ASSERT_EQ(got[0].files.size(), 2u);
  for (const IpcFileHandle& file : got[0].files) {
    EXPECT_FALSE(checkRegularFile(file).has_value());
    EXPECT_FALSE(readRegularFile(file, 1024).has_value());  // and it does not block on the pipe
  }
}

TEST_F(IpcConnectionTest, SendsThatCannotGoAreRefusedAtOnce) {
  IpcFileHandle raw;
  IpcLimits limits;
  limits.maxFilesPerFrame = 1;
  auto connection = pairedConnection(*loop, raw, limits);
  connection->start(inbox.handlers());
  const int fds[] = {0, 1};
  const int closedFd = -1;
  EXPECT_EQ(connection->send(json::Value::array({1})), IpcSendStatus::invalid);
  EXPECT_EQ(connection->send(numbered(1), std::span<const int>(fds, 2)), IpcSendStatus::invalid);
  EXPECT_EQ(connection->send(numbered(1), std::span<const int>(&closedFd, 1)), IpcSendStatus::invalid);
  EXPECT_EQ(connection->send(IpcFrameBytes{}), IpcSendStatus::invalid);
  EXPECT_EQ(connection->send(std::make_shared<const std::string>(header(3) + "{}")), IpcSendStatus::invalid);
  EXPECT_EQ(connection->send(numbered(1)), IpcSendStatus::queued);
}

// A peer that never reads fills the kernel's buffer, then the queue; further sends are dropped at
// once instead of waiting.
TEST_F(IpcConnectionTest, AFullQueueDropsSendsAtOnce) {
  IpcFileHandle raw;
  IpcLimits limits;
  limits.maxQueuedFrames = 8;
  auto connection = pairedConnection(*loop, raw, limits);
  connection->start(inbox.handlers());
  const json::Value big = {{"data", std::string(64 * 1024, 'x')}};
  IpcSendStatus status = IpcSendStatus::queued;
  int sent = 0;
  for (; sent < 10000 && status == IpcSendStatus::queued; ++sent) {
    status = connection->send(big);
    if (status == IpcSendStatus::queued && connection->queuedFrames() > 1) std::this_thread::yield();
  }
  EXPECT_EQ(status, IpcSendStatus::queueFull);
  EXPECT_LE(connection->queuedFrames(), 8u);
  EXPECT_TRUE(connection->isOpen());
}

TEST_F(IpcConnectionTest, TheClosedCallbackRunsExactlyOnce) {
  IpcFileHandle raw;
  auto connection = pairedConnection(*loop, raw);
  connection->start(inbox.handlers());
  std::thread peerCloses([&] { raw.reset(); });
  connection->close();
  connection->close();
  peerCloses.join();
  ASSERT_TRUE(inbox.waitForClose());
  EXPECT_FALSE(connection->isOpen());
  EXPECT_EQ(connection->send(numbered(1)), IpcSendStatus::closed);
  loop.reset();  // everything queued on the loop has run
  EXPECT_EQ(inbox.closings().size(), 1u);
}

TEST_F(IpcConnectionTest, AConnectionThatClosedBeforeItStartedReportsItOnceStarted) {
  IpcFileHandle raw;
  auto connection = pairedConnection(*loop, raw);
  connection->close();
  connection->start(inbox.handlers());
  ASSERT_TRUE(inbox.waitForClose());
  EXPECT_EQ(inbox.closings(), std::vector<IpcCloseReason>{IpcCloseReason::closedHere});
}

TEST_F(IpcConnectionTest, StoppingTheLoopClosesItsConnections) {
  IpcFileHandle raw, otherRaw;
  auto started = pairedConnection(*loop, raw);
  started->start(inbox.handlers());
  ASSERT_EQ(started->send(numbered(1)), IpcSendStatus::queued);
  auto unstarted = pairedConnection(*loop, otherRaw);
  loop.reset();
  EXPECT_EQ(inbox.closings(), std::vector<IpcCloseReason>{IpcCloseReason::closedHere});
  EXPECT_FALSE(started->isOpen());
  EXPECT_FALSE(unstarted->isOpen());
  EXPECT_EQ(started->send(numbered(2)), IpcSendStatus::closed);
  unstarted->start(otherInbox.handlers());  // no loop is left: reported at once
  EXPECT_EQ(otherInbox.closings(), std::vector<IpcCloseReason>{IpcCloseReason::closedHere});
}

TEST_F(IpcConnectionTest, AMessageHandlerThatThrowsClosesOnlyItsConnection) {
  IpcFileHandle raw, otherRaw;
  auto throwing = pairedConnection(*loop, raw);
  Inbox closedOnly;
  IpcConnection::Handlers handlers = closedOnly.handlers();
  handlers.message = [](IpcMessage) { throw std::runtime_error("handler fault"); };
  throwing->start(handlers);
  auto other = pairedConnection(*loop, otherRaw);
  other->start(otherInbox.handlers());

  writeAll(raw.get(), frameOf(numbered(1)));
  ASSERT_TRUE(closedOnly.waitForClose());
  EXPECT_EQ(closedOnly.closings(), std::vector<IpcCloseReason>{IpcCloseReason::failed});
  writeAll(otherRaw.get(), frameOf(numbered(2)));
  ASSERT_TRUE(otherInbox.waitForMessages(1));
}

}  // namespace
}  // namespace corvane
