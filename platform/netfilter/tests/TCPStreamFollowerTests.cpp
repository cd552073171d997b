#include "corvane/platform/netfilter/TCPStreamFollower.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
namespace {

struct Segment {
  std::uint32_t sequence = 0;
  std::string payload;
  bool syn = false;
  bool fin = false;
  bool reset = false;
};

Segment syn(std::uint32_t sequence, std::string payload = {}) { return {sequence, std::move(payload), true}; }
Segment data(std::uint32_t sequence, std::string payload) { return {sequence, std::move(payload)}; }
Segment fin(std::uint32_t sequence, std::string payload) { return {sequence, std::move(payload), false, true}; }

// What one segment gave: its new bytes at their offset, or "ended".
struct Given {
  std::optional<std::uint64_t> offset;  // none: the stream is no longer followed
  std::string bytes;

  bool operator==(const Given&) const = default;
};
const Given ended{};
Given at(std::uint64_t offset, std::string bytes = {}) { return {offset, std::move(bytes)}; }

std::ostream& operator<<(std::ostream& out, const Given& given) {
  if (!given.offset) return out << "ended";
  return out << given.bytes << " at " << *given.offset;
}

std::vector<Given> follow(const std::vector<Segment>& segments) {
  TCPStreamFollower stream;
  std::vector<Given> given;
  for (const Segment& segment : segments) {
    const std::vector<std::uint8_t> payload(segment.payload.begin(), segment.payload.end());
    const std::optional<TCPStreamFollower::Taken> taken =
        stream.take({segment.sequence, segment.syn, segment.fin, segment.reset}, payload);
    given.push_back(taken ? at(taken->offset, std::string(taken->bytes.begin(), taken->bytes.end())) : ended);
  }
  return given;
}

TEST(TCPStreamFollower, GivesEachByteOnceInOrderAndEndsAtAnythingThatLeavesTheStreamInDoubt) {
  struct Case {
    const char* name;
    std::vector<Segment> segments;
    std::vector<Given> given;
  };
  const std::string long5000(5000, 'a');
  const std::vector<Case> cases{
      {"in order", {syn(1000), data(1001, "abc"), data(1004, "de")}, {at(0), at(0, "abc"), at(3, "de")}},
      {"bytes in the SYN (Fast Open)", {syn(1000, "query"), data(1006, "more")}, {at(0, "query"), at(5, "more")}},
      {"Fast Open bytes refused and sent again after the handshake",
       {syn(1000, "query"), data(1001, "query"), data(1006, "x")},
       {at(0, "query"), at(5), at(5, "x")}},
      {"a SYN sent again without its bytes",
       {syn(1000, "q"), syn(1000), data(1002, "r")},
       {at(0, "q"), at(1), at(1, "r")}},
      {"a resend of the same bytes",
       {syn(1000), data(1001, "abcd"), data(1001, "abcd"), data(1005, "e")},
       {at(0), at(0, "abcd"), at(4), at(4, "e")}},
      {"a resend with other bytes",
       {syn(1000), data(1001, "abcd"), data(1001, "abXd"), data(1005, "e")},
       {at(0), at(0, "abcd"), ended, ended}},
      {"an overlap that agrees gives only its new bytes",
       {syn(1000), data(1001, "abcd"), data(1003, "cdef")},
       {at(0), at(0, "abcd"), at(4, "ef")}},
      {"an overlap with other bytes",
       {syn(1000), data(1001, "abcd"), data(1003, "cXef")},
       {at(0), at(0, "abcd"), ended}},
      {"a gap, and the missing bytes after it",
       {syn(1000), data(1001, "ab"), data(1005, "ef"), data(1003, "cd")},
       {at(0), at(0, "ab"), ended, ended}},
      {"out of order", {syn(1000), data(1003, "cd"), data(1001, "ab")}, {at(0), ended, ended}},
      {"bytes before any SYN", {data(1001, "ab"), syn(1000)}, {ended, ended}},
      {"a SYN with another first sequence number", {syn(1000, "q"), syn(2000, "q")}, {at(0, "q"), ended}},
      {"a resend older than the bytes kept",
       {syn(1000), data(1001, long5000), data(1001, "a")},
       {at(0), at(0, long5000), ended}},
      {"sequence numbers that wrap",
       {syn(0xfffffffe), data(0xffffffff, "ab"), data(1, "cd")},
       {at(0), at(0, "ab"), at(2, "cd")}},
      {"bytes past the FIN",
       {syn(1000), fin(1001, "ab"), fin(1001, "ab"), data(1003, "c")},
       {at(0), at(0, "ab"), at(2), ended}},
      {"a FIN past bytes never seen", {syn(1000), data(1001, "ab"), fin(1010, "")}, {at(0), at(0, "ab"), ended}},
      {"a reset's bytes are no one's",
       {syn(1000), {1001, "xy", false, false, true}, data(1001, "ab")},
       {at(0), at(0), at(0, "ab")}},
  };
  for (const Case& c : cases) EXPECT_EQ(follow(c.segments), c.given) << c.name;
}

TEST(TCPStreamFollower, AbandonedStaysEnded) {
  TCPStreamFollower stream;
  const std::vector<std::uint8_t> bytes{1, 2};
  ASSERT_TRUE(stream.take({7, true, false, false}, bytes));
  stream.abandon();
  EXPECT_TRUE(stream.ended());
  EXPECT_FALSE(stream.take({10, false, false, false}, bytes).has_value());
  EXPECT_EQ(stream.given(), 2u);
}

}  // namespace
}  // namespace corvane
