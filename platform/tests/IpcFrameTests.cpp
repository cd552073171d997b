// Frame encoding and the reader that cuts a byte stream into frames and gives each its handles.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "IpcTestSupport.hpp"
#include "corvane/platform/linux/IpcFrame.hpp"

namespace corvane {
namespace {

using testing::frameOf;
using testing::header;

IpcFileHandle devNull() { return IpcFileHandle(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }

std::vector<IpcFileHandle> handles(std::size_t count) {
  std::vector<IpcFileHandle> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(devNull());
  return out;
}

// Every frame the reader gives, stopping at the first error.
std::vector<IpcMessage> drain(IpcFrameReader& reader) {
  std::vector<IpcMessage> out;
  while (true) {
    auto next = reader.next();
    EXPECT_TRUE(next.has_value()) << next.error().message;
    if (!next || !*next) return out;
    out.push_back(std::move(**next));
  }
}

const json::Value first = {{"id", 1}, {"method", "registerWithReply:"}, {"args", json::Value::array()}};
const json::Value second = {{"event", "flowEvent:"}, {"args", {{{"host", "example.com"}, {"port", 443}}}}};
const json::Value third = {{"id", 1}, {"reply", true}};

TEST(IpcFrameTest, EncodesABigEndianLengthAndCompactJson) {
  auto frame = encodeIpcFrame(third);
  ASSERT_TRUE(frame.has_value());
  const std::string text = R"({"id":1,"reply":true})";
  EXPECT_EQ(**frame, header(static_cast<std::uint32_t>(text.size())) + text);

  const json::Value large = {{"data", std::string(300, 'x')}};
  auto big = encodeIpcFrame(large);
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ((*big)->substr(0, 4), std::string("\x00\x00\x01\x37", 4));  // 311 bytes of JSON
}

TEST(IpcFrameTest, EncodingRefusesWhatIsNotAnObjectOrTooLarge) {
  EXPECT_FALSE(encodeIpcFrame(json::Value::array({1, 2})).has_value());
  EXPECT_FALSE(encodeIpcFrame(json::Value("text")).has_value());
  // {"a":"01234"} is 13 bytes.
  EXPECT_FALSE(encodeIpcFrame(json::Value{{"a", "01234"}}, 12).has_value());
  EXPECT_TRUE(encodeIpcFrame(json::Value{{"a", "01234"}}, 13).has_value());
}

// However the stream is cut into reads, the same frames come out in order.
TEST(IpcFrameTest, FramesSurviveEverySplitAndJoin) {
  const std::string stream = frameOf(first) + frameOf(second) + frameOf(third);
  for (std::size_t chunk : std::vector<std::size_t>{1, 2, 3, 4, 5, 7, 64, stream.size()}) {
    SCOPED_TRACE("chunks of " + std::to_string(chunk));
    IpcFrameReader reader;
    std::vector<json::Value> got;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      reader.append(std::string_view(stream).substr(at, chunk));
      for (IpcMessage& message : drain(reader)) got.push_back(message.body);
    }
    EXPECT_EQ(got, (std::vector<json::Value>{first, second, third}));
    EXPECT_EQ(reader.buffered(), 0u);
  }
}

TEST(IpcFrameTest, AnIncompleteFrameWaitsForTheRest) {
  const std::string frame = frameOf(second);
  IpcFrameReader reader;
  reader.append(std::string_view(frame).substr(0, frame.size() - 1));
  EXPECT_TRUE(drain(reader).empty());
  EXPECT_EQ(reader.buffered(), frame.size() - 1);
  reader.append(frame.substr(frame.size() - 1));
  EXPECT_EQ(drain(reader).size(), 1u);
}

TEST(IpcFrameTest, BadStreamsAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    IpcFrameError::Kind kind;
  };
  const std::string badUtf8 = "{\"a\":\"\xff\xfe\"}";
  const std::vector<Case> cases = {
      // Refused from the header alone, before the 64 MiB arrive.
      {"over the limit", header(static_cast<std::uint32_t>(ipcMaxFrameBytes + 1)), IpcFrameError::Kind::frameTooLarge},
      {"empty", header(0), IpcFrameError::Kind::garbled},
      {"not JSON", header(5) + "{abc}", IpcFrameError::Kind::garbled},
      {"an array", header(3) + "[1]", IpcFrameError::Kind::garbled},
      {"a string", header(4) + "\"ab\"", IpcFrameError::Kind::garbled},
      {"invalid UTF-8", header(static_cast<std::uint32_t>(badUtf8.size())) + badUtf8, IpcFrameError::Kind::garbled},
      {"two values", header(4) + "{}{}", IpcFrameError::Kind::garbled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IpcFrameReader reader;
    reader.append(c.bytes);
    auto next = reader.next();
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error().kind, c.kind);
    EXPECT_FALSE(next.error().message.empty());
  }
}

TEST(IpcFrameTest, TheLimitIsTheReadersOwn) {
  IpcFrameReader reader(8);
  reader.append(frameOf(json::Value{{"a", 1}}));  // {"a":1} is 7 bytes
  EXPECT_EQ(drain(reader).size(), 1u);
  reader.append(frameOf(json::Value{{"abc", 1}}));
  auto next = reader.next();
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().kind, IpcFrameError::Kind::frameTooLarge);
}

// A read that brings handles ends inside their frame and holds its start: the handles belong to
// the frame of its last byte, even when the read began with the tail of an earlier frame.
TEST(IpcFrameTest, HandlesGoToTheFrameTheirReadEndsIn) {
  const std::string a = frameOf(first), b = frameOf(second), c = frameOf(third);
  IpcFrameReader reader;
  reader.append(a.substr(0, 5));
  reader.append(a.substr(5) + b.substr(0, 3), handles(2));
  reader.append(b.substr(3) + c);
  std::vector<IpcMessage> got = drain(reader);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].files.empty());
  EXPECT_EQ(got[1].files.size(), 2u);
  EXPECT_TRUE(got[1].files[0].valid() && got[1].files[1].valid());
  EXPECT_TRUE(got[2].files.empty());
}

TEST(IpcFrameTest, HandlesThatDoNotRideOnTheirFramesStartAreRefused) {
  const std::string a = frameOf(first);
  IpcFrameReader reader;
  reader.append(a.substr(0, 6));
  reader.append(a.substr(6), handles(1));
  auto next = reader.next();
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().kind, IpcFrameError::Kind::garbled);
}

TEST(IpcFrameTest, TooManyHandlesOnOneFrameAreRefused) {
  IpcFrameReader reader(ipcMaxFrameBytes, 2);
  reader.append(frameOf(first), handles(2));
  EXPECT_EQ(drain(reader).at(0).files.size(), 2u);
  reader.append(frameOf(first), handles(3));
  auto next = reader.next();
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().kind, IpcFrameError::Kind::garbled);
}

}  // namespace
}  // namespace corvane
