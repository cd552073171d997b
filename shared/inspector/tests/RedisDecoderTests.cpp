// Redis traffic as commands and replies: RESP 2 and 3 items, inline commands, the limits that make
// bytes malformed, the texts of lists and maps, and passwords kept out of command texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/RedisDecoder.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tone = WireMessage::Tone;
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string array(const std::vector<std::string>& items) {
  std::string out = "*" + std::to_string(items.size()) + "\r\n";
  for (const auto& item : items) out += "$" + std::to_string(item.size()) + "\r\n" + item + "\r\n";
  return out;
}

struct Case {
  std::string name;
  std::string input;
  std::string text;
  Tone tone;
};

void expectSingle(const Case& c, bool client) {
  const Bytes data = bytes(c.input);
  const WireDecodeResult r = RedisDecoder::decode(data, client);
  ASSERT_EQ(r.messages.size(), 1u) << c.name;
  EXPECT_EQ(r.messages[0].text, c.text) << c.name;
  EXPECT_EQ(r.messages[0].tone, c.tone) << c.name;
  EXPECT_EQ(r.messages[0].start, 0) << c.name;
  EXPECT_EQ(r.messages[0].length, static_cast<std::int64_t>(data.size())) << c.name;
  EXPECT_EQ(r.consumed, static_cast<std::int64_t>(data.size())) << c.name;
  EXPECT_FALSE(r.invalid) << c.name;
}

TEST(RedisDecoder, ClientCommands) {
  std::string twelve = "*12\r\n";
  for (int i = 1; i <= 12; ++i) twelve += ":" + std::to_string(i) + "\r\n";
  const std::vector<Case> cases = {
      {"array", array({"set", "k", "v"}), "SET k v", Tone::command},
      {"inline", "set k v\r\n", "SET k v", Tone::command},
      {"inline spaces and tabs", "  get \t key  \r\n", "GET key", Tone::command},
      {"ping", "PING\r\n", "PING", Tone::command},
      {"binary argument", "*2\r\n$3\r\nset\r\n$2\r\n\xFF\xFE\r\n", "SET <2 bytes binary>", Tone::command},
      {"null bulk and nested", "*3\r\n$4\r\necho\r\n$-1\r\n" + twelve, "ECHO nil [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...]",
       Tone::command},
      {"empty array reads as a reply", "*0\r\n", "*0 []", Tone::command},
      {"simple first", "+OK\r\n", "+OK", Tone::command},
  };
  for (const auto& c : cases) expectSingle(c, true);
}

TEST(RedisDecoder, ServerReplies) {
  std::string twelve = "*12\r\n";
  for (int i = 1; i <= 12; ++i) twelve += ":" + std::to_string(i) + "\r\n";
  const std::vector<Case> cases = {
      {"simple", "+PONG\r\n", "+PONG", Tone::reply},
      {"error", "-ERR unknown\r\n", "-ERR unknown", Tone::error},
      {"blob error", "!5\r\noops!\r\n", "!5 oops!", Tone::error},
      {"null bulk", "$-1\r\n", "$-1 (nil)", Tone::reply},
      {"null", "_\r\n", "_ (null)", Tone::reply},
      {"null array", "*-1\r\n", "*-1 (nil)", Tone::reply},
      {"bulk", "$5\r\nhello\r\n", "$5 hello", Tone::reply},
      {"empty bulk", "$0\r\n\r\n", "$0 ", Tone::reply},
      {"verbatim", "=9\r\ntxt:hello\r\n", "=9 hello", Tone::reply},
      {"short verbatim keeps its bytes", "=4\r\ntxt:\r\n", "=4 txt:", Tone::reply},
      {"map", "%1\r\n+a\r\n:1\r\n", "%1 {a: 1}", Tone::reply},
      {"long array", twelve, "*12 [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ...]", Tone::reply},
      {"set and push", "~2\r\n#t\r\n,1.5\r\n", "~2 [#t, 1.5]", Tone::reply},
      {"push", ">2\r\n$7\r\nmessage\r\n(123\r\n", ">2 [message, 123]", Tone::reply},
      {"nested map in list", "*2\r\n%1\r\n$1\r\nk\r\n_\r\n*-1\r\n", "*2 [{k: nil}, nil]", Tone::reply},
      {"boolean", "#f\r\n", "#f", Tone::reply},
      {"big number", "(12345678901234567890\r\n", "(12345678901234567890", Tone::reply},
      {"signed integer as written", ":+5\r\n", ":+5", Tone::reply},
      {"smallest integer", ":-9223372036854775808\r\n", ":-9223372036854775808", Tone::reply},
      {"largest integer", ":9223372036854775807\r\n", ":9223372036854775807", Tone::reply},
      {"attribute dropped", "|1\r\n+ttl\r\n:3\r\n+OK\r\n", "+OK", Tone::reply},
  };
  for (const auto& c : cases) expectSingle(c, false);
}

TEST(RedisDecoder, MapTextShowsTenPairs) {
  std::string map = "%11\r\n";
  for (int i = 0; i < 11; ++i) map += "+k" + std::to_string(i) + "\r\n:" + std::to_string(i) + "\r\n";
  const auto r = RedisDecoder::decode(bytes(map), false);
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0].text, "%11 {k0: 0, k1: 1, k2: 2, k3: 3, k4: 4, k5: 5, k6: 6, k7: 7, k8: 8, k9: 9, ...}");
}

struct StopCase {
  std::string name;
  std::string input;
  bool client;
  std::size_t messages;
  std::int64_t consumed;
  bool invalid;
};

TEST(RedisDecoder, StopsAtMalformedOrUnfinishedItems) {
  std::string deep;
  for (int i = 0; i < 32; ++i) deep += "*1\r\n";
  const std::vector<StopCase> cases = {
      {"empty", "", false, 0, 0, false},
      {"control byte in inline", "PING\r\nGET \x01k\r\n", true, 1, 6, true},
      {"header without CR LF", "+OK\r\n+ten bytes", false, 1, 5, false},
      {"header too long", "+" + std::string(70'000, 'a'), false, 0, 0, true},
      {"inline too long", std::string(70'000, 'a'), true, 0, 0, true},
      {"bulk too large", "$536870913\r\n", false, 0, 0, true},
      {"bulk at the limit waits", "$536870912\r\nabc", false, 0, 0, false},
      {"bulk without its CR LF", "$2\r\nabXY", false, 0, 0, true},
      {"bulk cut", "+A\r\n$5\r\nhel", false, 1, 4, false},
      {"count too large", "*16777217\r\n", false, 0, 0, true},
      {"null set", "~-1\r\n", false, 0, 0, true},
      {"null verbatim", "=-1\r\n", false, 0, 0, true},
      {"boolean x", "#x\r\n", false, 0, 0, true},
      {"integer with a letter", ":12a\r\n", false, 0, 0, true},
      {"integer overflow", ":9223372036854775808\r\n", false, 0, 0, true},
      {"integer below the smallest", ":-9223372036854775809\r\n", false, 0, 0, true},
      {"bulk length of many digits", "$0000000000000000000005\r\nhello\r\n", false, 1, 32, false},
      {"sign alone", ":-\r\n", false, 0, 0, true},
      {"unknown type on the server", "?\r\n", false, 0, 0, true},
      {"nested 32 deep", deep + "+OK\r\n", false, 1, 32 * 4 + 5, false},
      {"nested 33 deep", "*1\r\n" + deep + "+OK\r\n", false, 0, 0, true},
      {"element invalid", "*2\r\n+a\r\n#z\r\n", false, 0, 0, true},
      {"element missing", "*2\r\n+a\r\n", false, 0, 0, false},
  };
  for (const auto& c : cases) {
    const Bytes data = bytes(c.input);
    const auto r = RedisDecoder::decode(data, c.client);
    EXPECT_EQ(r.messages.size(), c.messages) << c.name;
    EXPECT_EQ(r.consumed, c.consumed) << c.name;
    EXPECT_EQ(r.invalid, c.invalid) << c.name;
    EXPECT_LE(r.consumed, static_cast<std::int64_t>(data.size())) << c.name;
  }
}

TEST(RedisDecoder, MessagesFollowEachOtherWithoutGaps) {
  const Bytes data = bytes(array({"auth", "pw"}) + "PING\r\n" + array({"get", "k"}));
  const auto r = RedisDecoder::decode(data, true);
  ASSERT_EQ(r.messages.size(), 3u);
  std::int64_t at = 0;
  for (const auto& m : r.messages) {
    EXPECT_EQ(m.start, at);
    at += m.length;
  }
  EXPECT_EQ(at, static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(r.messages[1].text, "PING");
}

TEST(RedisDecoder, LongCommandsEndWithTheirArgumentCount) {
  // Three parts of 120 characters and one more: the fourth passes 400 and the text stops there.
  const std::string big(150, 'x');
  const auto r = RedisDecoder::decode(bytes(array({"rpush", "list", big, big, big, big, "tail"})), true);
  ASSERT_EQ(r.messages.size(), 1u);
  const std::string shown = big.substr(0, 120) + "... (150 bytes)";
  EXPECT_EQ(r.messages[0].text, "RPUSH list " + shown + " " + shown + " " + shown + " ... (7 arguments)");

  // The last argument passing the limit still gets the count.
  const auto last = RedisDecoder::decode(
      bytes(array({"set", "k", std::string(130, 'a'), std::string(130, 'b'), std::string(130, 'c')})), true);
  ASSERT_EQ(last.messages.size(), 1u);
  EXPECT_TRUE(last.messages[0].text.ends_with(std::string(120, 'c') + "... (130 bytes) ... (5 arguments)"))
      << last.messages[0].text;

  const auto under = RedisDecoder::decode(bytes(array({"set", "k", std::string(100, 'a')})), true);
  EXPECT_EQ(under.messages[0].text, "SET k " + std::string(100, 'a'));
}

TEST(RedisDecoder, PasswordsInCommandsReadHidden) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"auth", "s3cret"}, "AUTH (hidden)"},
      {{"AUTH", "alice", "s3cret"}, "AUTH alice (hidden)"},
      {{"hello", "3", "auth", "alice", "s3cret", "setname", "cli"}, "HELLO 3 auth alice (hidden) setname cli"},
      {{"MIGRATE", "db2", "6379", "", "0", "5000", "COPY", "AUTH", "s3cret", "KEYS", "a", "auth"},
       "MIGRATE db2 6379  0 5000 COPY AUTH (hidden) KEYS a auth"},
      {{"migrate", "db2", "6379", "k", "0", "5000", "auth2", "bob", "s3cret"},
       "MIGRATE db2 6379 k 0 5000 auth2 bob (hidden)"},
      {{"acl", "setuser", "bob", "on", ">s3cret", "<old-s3cret", "~keys:*", "+get"},
       "ACL setuser bob on >(hidden) <(hidden) ~keys:* +get"},
      {{"config", "set", "requirepass", "s3cret", "maxmemory", "1gb", "MasterAuth", "s3cret"},
       "CONFIG set requirepass (hidden) maxmemory 1gb MasterAuth (hidden)"},
      {{"config", "get", "requirepass"}, "CONFIG get requirepass"},
      {{"get", "auth"}, "GET auth"},
  };
  for (const auto& [args, text] : cases) {
    const auto r = RedisDecoder::decode(bytes(array(args)), true);
    ASSERT_EQ(r.messages.size(), 1u) << text;
    EXPECT_EQ(r.messages[0].text, text);
  }
  // Inline commands as redis-cli's users type them go through the same rule.
  const auto typed = RedisDecoder::decode(bytes("auth s3cret\r\n"), true);
  ASSERT_EQ(typed.messages.size(), 1u);
  EXPECT_EQ(typed.messages[0].text, "AUTH (hidden)");
}

TEST(RedisDecoder, DecodeBothReadsTheSentSideAsTheClient) {
  const Bytes sent = bytes("+notreply\r\n");
  const Bytes received = bytes("notresp\r\n");
  const auto [client, server] = RedisDecoder::decodeBoth(sent, received);
  ASSERT_EQ(client.messages.size(), 1u);
  EXPECT_EQ(client.messages[0].tone, Tone::command);
  EXPECT_TRUE(server.invalid);
  EXPECT_EQ(server.consumed, 0);
}

TEST(RedisDecoder, ReadLineAndParseAtAPosition) {
  const Bytes data = bytes("ab\rc\r\n$1\r\nx\r\n");
  const auto line = RedisDecoder::readLine(data, 0);
  ASSERT_TRUE(line);
  EXPECT_EQ(std::string(line->first.begin(), line->first.end()), "ab\rc");
  EXPECT_EQ(line->second, 6);
  EXPECT_FALSE(RedisDecoder::readLine(bytes("abc\r"), 0));

  const auto p = RedisDecoder::parse(data, 6);
  ASSERT_EQ(p.outcome, RedisDecoder::Parse::Outcome::value);
  EXPECT_EQ(p.next, static_cast<std::int64_t>(data.size()));
  EXPECT_EQ(p.value.kind, RedisDecoder::Value::Kind::bulk);
  EXPECT_EQ(p.value.bytes.size(), 1u);
  EXPECT_EQ(RedisDecoder::parse(data, 99).outcome, RedisDecoder::Parse::Outcome::incomplete);
  EXPECT_EQ(RedisDecoder::parse(bytes("+a\r\n"), 0, 33).outcome, RedisDecoder::Parse::Outcome::invalid);
}

}  // namespace
}  // namespace corvane
