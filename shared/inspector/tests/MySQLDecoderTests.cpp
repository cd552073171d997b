// MySQL traffic: framing of split packets, the login with its authentication data hidden, commands,
// the server's answers read against the client's commands, and whole result sets as one message.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/MySQLDecoder.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tone = WireMessage::Tone;
namespace My = MySQLDecoder;

Bytes raw(std::string_view s) {
  Bytes out;
  for (char c : s) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}
Bytes cstr(std::string_view s) {
  Bytes out = raw(s);
  out.push_back(0);
  return out;
}
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) {
    for (std::uint8_t b : p) out.push_back(b);
  }
  return out;
}
Bytes le(std::uint64_t v, int n) {
  Bytes out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}
Bytes lenenc(std::string_view s) { return join({{static_cast<std::uint8_t>(s.size())}, raw(s)}); }
Bytes packet(std::uint8_t sequence, const Bytes& payload) { return join({le(payload.size(), 3), {sequence}, payload}); }

std::vector<std::string> texts(const WireDecodeResult& r) {
  std::vector<std::string> out;
  for (const auto& m : r.messages) out.push_back(m.text);
  return out;
}

constexpr std::uint32_t loginCaps =
    My::clientSecureConnection | My::clientConnectWithDB | My::clientPluginAuthLenencClientData;

Bytes handshakeResponse(std::uint32_t caps) {
  return join({le(caps, 4),
               le(1 << 24, 4),
               {33},
               Bytes(23, 0),
               cstr("app"),
               {20},
               raw("HASHEDPASSWORD123456"),
               cstr("shop"),
               cstr("caching_sha2_password")});
}

Bytes greeting(std::uint8_t highByte) {
  return join({{10},
               cstr("8.0.36"),
               le(77, 4),
               raw("salt1234"),
               {0},
               le(0xF7FF, 2),
               {33},
               le(2, 2),
               {0xFF, highByte},
               {21},
               Bytes(10, 0),
               raw("salt-part-2!"),
               {0},
               cstr("caching_sha2_password")});
}

Bytes columnDefinition(std::string_view name) {
  return join({lenenc("def"),
               lenenc("shop"),
               lenenc("users"),
               lenenc("users"),
               lenenc(name),
               lenenc(name),
               {0x0C, 33, 0, 0xFF, 0, 0, 0, 0xFD, 0, 0, 0, 0, 0}});
}

TEST(MySQLDecoder, FramingJoinsSplitPacketsAndStopsAtAnUnfinishedOne) {
  const Bytes big(0xFF'FFFF, 'a');
  const Bytes data = join({packet(0, big), packet(1, raw("tail")), packet(2, raw("x")), le(5, 3), {3}, raw("ab")});
  const auto f = My::packets(data);
  ASSERT_EQ(f.packets.size(), 2u);
  EXPECT_EQ(f.packets[0].start, 0);
  EXPECT_EQ(f.packets[0].sequence, 0);
  EXPECT_EQ(f.packets[0].payload.size(), big.size() + 4);
  EXPECT_EQ(f.packets[0].end, static_cast<std::int64_t>(4 + big.size() + 4 + 4));
  EXPECT_EQ(f.packets[1].payload, raw("x"));
  EXPECT_EQ(f.offset, f.packets[1].end);
  // A split packet whose last part is missing is left whole to the note.
  const auto cut = My::packets(packet(0, big));
  EXPECT_TRUE(cut.packets.empty());
  EXPECT_EQ(cut.offset, 0);
}

TEST(MySQLDecoder, ClientLoginCommandsAndHiddenAuthData) {
  const Bytes sent =
      join({packet(1, handshakeResponse(loginCaps | My::clientDeprecateEOF)), packet(3, raw("PASSWORD-RETRY")),
            packet(0, join({{0x03}, raw("SELECT id,\n     name\n  FROM users")})), packet(0, {0x0E}),
            packet(0, join({{0x19}, le(5, 4)})), packet(0, {0x01})});
  const auto client = My::describeClient(sent);
  EXPECT_EQ(texts(client.result),
            (std::vector<std::string>{"Login user=app database=shop", "Auth data (hidden), 14 bytes",
                                      "Query: SELECT id, name FROM users", "Ping", "Close statement 5", "Quit"}));
  EXPECT_EQ(client.commands, (std::vector<std::uint8_t>{0x03, 0x0E}));
  EXPECT_EQ(client.capabilities, loginCaps | My::clientDeprecateEOF);
  EXPECT_EQ(client.result.consumed, static_cast<std::int64_t>(sent.size()));
  for (const auto& m : client.result.messages) {
    EXPECT_EQ(m.tone, Tone::command);
    EXPECT_EQ(m.text.find("PASSWORD"), std::string::npos) << m.text;
  }
}

TEST(MySQLDecoder, SslRequestKeepsItsCapabilitiesForTheLogin) {
  const Bytes ssl = join({le(loginCaps | My::clientSSL, 4), le(1 << 24, 4), {33}, Bytes(23, 0)});
  const auto client = My::describeClient(join({packet(1, ssl), packet(2, Bytes(10, 0x17))}));
  EXPECT_EQ(texts(client.result),
            (std::vector<std::string>{"SSL request, TLS follows", "Auth data (hidden), 10 bytes"}));
  EXPECT_EQ(client.capabilities, loginCaps | My::clientSSL);
}

TEST(MySQLDecoder, LoginNeverShowsAnAuthResponseThatCannotBeSkipped) {
  // A length beyond the packet: the bytes after it are not read as a database name.
  const Bytes response =
      join({le(loginCaps, 4), le(0, 4), {33}, Bytes(23, 0), cstr("app"), {200}, cstr("SECRETBYTES")});
  EXPECT_EQ(My::loginText(response, loginCaps), "Login user=app");
  const Bytes plain =
      join({le(My::clientConnectWithDB, 4), le(0, 4), {33}, Bytes(23, 0), cstr("u"), cstr("pw"), cstr("")});
  EXPECT_EQ(My::loginText(plain, My::clientConnectWithDB), "Login user=u");
}

TEST(MySQLDecoder, CommandTexts) {
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {join({{0x02}, raw("shop")}), "Use shop"},
      {join({{0x04}, cstr("users"), raw("%")}), "Field list users"},
      {{0x04}, "Field list "},
      {{0x09}, "Statistics"},
      {join({{0x11}, raw("root\0pw")}), "Change user"},
      {join({{0x16}, raw("SELECT ?\n  + 1")}), "Prepare: SELECT ? + 1"},
      {join({{0x17}, le(9, 4), {0}, le(1, 4)}), "Execute statement 9"},
      {{0x17, 1}, "Execute statement ?"},
      {{0x18, 1, 0, 0, 0}, "Send long data"},
      {{0x1A, 2, 0, 0, 0}, "Reset statement 2"},
      {{0x1F}, "Reset connection"},
      {{0x2A, 1, 2}, "Command 0x2a, 3 bytes"},
      {join({{0x03}, raw(std::string(401, 'q'))}), "Query: " + std::string(400, 'q') + "... (401 bytes)"},
  };
  for (const auto& [payload, text] : cases) EXPECT_EQ(My::commandText(payload, 0), text);
  // With query attributes a parameter count and a set count come first.
  EXPECT_EQ(My::commandText(join({{0x03, 0x00, 0x01}, raw("SELECT 1")}), My::clientQueryAttributes), "Query: SELECT 1");
  EXPECT_EQ(My::commandText(join({{0x03}, raw("SELECT 1")}), 0), "Query: SELECT 1");
}

struct Conversation {
  Bytes sent;
  Bytes received;
};

WireDecodeResult server(const Conversation& c) {
  const auto client = My::describeClient(c.sent);
  return My::describeServer(c.received, client.commands, client.capabilities);
}

Bytes row(std::initializer_list<std::optional<std::string>> values) {
  Bytes out;
  for (const auto& v : values) out = v ? join({out, lenenc(*v)}) : join({out, {0xFB}});
  return out;
}

Bytes selectConversationReceived(bool cutAfterSecondRow) {
  Bytes r = join({packet(0, greeting(0x01)), packet(2, {0x00, 0, 0, 2, 0, 0, 0}), packet(1, {0x02}),
                  packet(2, columnDefinition("id")), packet(3, columnDefinition("name")), packet(4, {0xFE, 0, 0, 2, 0}),
                  packet(5, row({"1", "alice"})), packet(6, row({"2", std::nullopt}))});
  if (cutAfterSecondRow) return r;
  return join({r, packet(7, row({"3", "carol"})), packet(8, {0xFE, 0, 0, 2, 0})});
}

TEST(MySQLDecoder, AResultSetIsOneMessageOverAllItsPackets) {
  const Bytes sent =
      join({packet(1, handshakeResponse(loginCaps)), packet(0, join({{0x03}, raw("SELECT id, name FROM t")}))});
  const Bytes received = selectConversationReceived(false);
  const auto r = server({sent, received});
  EXPECT_EQ(texts(r), (std::vector<std::string>{"Handshake: MySQL 8.0.36, connection 77", "OK, logged in",
                                                "Result set (id, name), 3 rows, first: 1 | alice"}));
  ASSERT_EQ(r.messages.size(), 3u);
  const auto headerStart = r.messages[1].start + r.messages[1].length;
  EXPECT_EQ(r.messages[2].start, headerStart);
  EXPECT_EQ(r.messages[2].start + r.messages[2].length, static_cast<std::int64_t>(received.size()));
  EXPECT_EQ(r.consumed, static_cast<std::int64_t>(received.size()));

  const auto cut = server({sent, selectConversationReceived(true)});
  EXPECT_EQ(texts(cut).back(), "Result set (id, name), 2 rows so far, first: 1 | alice");
  EXPECT_EQ(cut.consumed, static_cast<std::int64_t>(selectConversationReceived(true).size()));

  // Cut inside the column definitions: no message, and the note starts at the header.
  Bytes columnsOnly = join({packet(0, greeting(0x01)), packet(2, {0x00, 0, 0, 2, 0, 0, 0}), packet(1, {0x02}),
                            packet(2, columnDefinition("id"))});
  const auto early = server({sent, columnsOnly});
  EXPECT_EQ(early.messages.size(), 2u);
  EXPECT_EQ(early.consumed, early.messages[1].start + early.messages[1].length);
  EXPECT_FALSE(early.invalid);
}

TEST(MySQLDecoder, DeprecatedEofEndsResultSetsWithAnOkPacket) {
  const Bytes sent = join({packet(1, handshakeResponse(loginCaps | My::clientDeprecateEOF)),
                           packet(0, join({{0x03}, raw("SELECT id")})), packet(0, join({{0x03}, raw("SELECT 2")}))});
  const Bytes received =
      join({packet(0, greeting(0x01)), packet(2, {0x00, 0, 0, 2, 0, 0, 0}), packet(1, {0x01}),
            packet(2, columnDefinition("id")), packet(3, row({"7"})), packet(4, {0xFE, 0, 0, 2, 0, 0, 0}),
            packet(1, {0x01}), packet(2, columnDefinition("n")), packet(3, {0xFE, 0, 0, 2, 0, 0, 0})});
  const auto r = server({sent, received});
  EXPECT_EQ(texts(r), (std::vector<std::string>{"Handshake: MySQL 8.0.36, connection 77", "OK, logged in",
                                                "Result set (id), 1 row, first: 7", "Result set (n), 0 rows"}));
  // Without the server's side of the flag the old EOF packets are expected.
  const Bytes oldServer =
      join({packet(0, greeting(0x00)), packet(2, {0x00, 0, 0, 2, 0, 0, 0}), packet(1, {0x01}),
            packet(2, columnDefinition("id")), packet(3, row({"7"})), packet(4, {0xFE, 0, 0, 2, 0})});
  EXPECT_EQ(texts(server({sent, oldServer})).back(), "Result set (id), 1 row, first: 7");
}

TEST(MySQLDecoder, AnErrorInsideAResultSetEndsItSoFar) {
  const Bytes sent = join({packet(1, handshakeResponse(loginCaps)), packet(0, join({{0x03}, raw("SELECT SLEEP(9)")}))});
  const Bytes err = join({{0xFF}, le(1317, 2), raw("#70100Query execution was interrupted")});
  const Bytes received =
      join({packet(0, greeting(0x01)), packet(2, {0x00, 0, 0, 2, 0, 0, 0}), packet(1, {0x01}),
            packet(2, columnDefinition("s")), packet(3, {0xFE, 0, 0, 2, 0}), packet(4, row({"0"})), packet(5, err)});
  const auto r = server({sent, received});
  ASSERT_EQ(r.messages.size(), 4u);
  EXPECT_EQ(r.messages[2].text, "Result set (s), 1 row so far, first: 0");
  EXPECT_EQ(r.messages[2].start + r.messages[2].length, r.messages[3].start);
  EXPECT_EQ(r.messages[3].text, "ERR 1317 (70100): Query execution was interrupted");
  EXPECT_EQ(r.messages[3].tone, Tone::error);
}

TEST(MySQLDecoder, PreparedStatementsAndBinaryRows) {
  const Bytes sent = join({packet(1, handshakeResponse(loginCaps)), packet(0, join({{0x16}, raw("SELECT ? FROM t")})),
                           packet(0, join({{0x17}, le(1, 4), {0}, le(1, 4), {0}, {1}, {0xFE, 0}, lenenc("5")})),
                           packet(0, join({{0x03}, raw("DO 1")}))});
  const Bytes received = join(
      {packet(0, greeting(0x01)), packet(2, {0x00, 0, 0, 2, 0, 0, 0}),
       packet(1, join({{0x00}, le(1, 4), le(1, 2), le(1, 2), {0}, le(0, 2)})), packet(2, columnDefinition("?")),
       packet(3, {0xFE, 0, 0, 2, 0}), packet(4, columnDefinition("v")), packet(5, {0xFE, 0, 0, 2, 0}),
       packet(1, {0x01}), packet(2, columnDefinition("v")), packet(3, {0xFE, 0, 0, 2, 0}),
       packet(4, {0x00, 0x00, 0x01, 0x35}), packet(5, {0xFE, 0, 0, 2, 0}), packet(1, {0x00, 0x01, 0x2A, 2, 0, 0, 0})});
  const auto r = server({sent, received});
  EXPECT_EQ(texts(r), (std::vector<std::string>{"Handshake: MySQL 8.0.36, connection 77", "OK, logged in",
                                                "Prepared statement 1: 1 parameters, 1 columns",
                                                "Result set (v), 1 row", "OK, 1 row affected, insert id 42"}));
}

TEST(MySQLDecoder, AuthenticationPhaseAnswers) {
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {join({{0xFE}, cstr("mysql_native_password"), raw("salt")}), "Auth switch to mysql_native_password"},
      {{0xFE}, "Auth switch to ?"},
      {{0x01, 0x03}, "Auth more data: fast auth OK"},
      {{0x01, 0x04}, "Auth more data: full auth required"},
      {{0x01, 0x04, 0x00}, "Auth more data"},
      {{0x02, 0x09}, "Auth packet, 2 bytes"},
      {join({{0xFF}, le(1045, 2), raw("#28000Access denied for user 'app'")}),
       "ERR 1045 (28000): Access denied for user 'app'"},
  };
  for (const auto& [payload, text] : cases) {
    const auto r = My::describeServer(join({packet(0, greeting(0)), packet(2, payload)}), {}, 0);
    ASSERT_EQ(r.messages.size(), 2u) << text;
    EXPECT_EQ(r.messages[1].text, text);
  }
  EXPECT_EQ(texts(My::describeServer(packet(0, {}), {}, 0)), std::vector<std::string>{"Empty greeting packet"});
  EXPECT_EQ(texts(My::describeServer(packet(0, {0xFF, 0x10}), {}, 0)), std::vector<std::string>{"ERR ?: \\x10"});
}

TEST(MySQLDecoder, SmallTexts) {
  EXPECT_EQ(My::okText(Bytes{0x00, 0x00, 0x00, 2, 0, 0, 0}), "OK, 0 rows affected");
  EXPECT_EQ(My::okText(Bytes{0x00, 0x01}), "OK, 1 row affected");
  EXPECT_EQ(My::okText(Bytes{0x00, 0xFC, 0x10, 0x27, 0x05}), "OK, 10000 rows affected, insert id 5");
  EXPECT_EQ(My::errorText(Bytes{0xFF, 0x28, 0x04, 'o', 'o', 'p', 's'}), "ERR 1064: oops");
  EXPECT_EQ(My::rowText(row({"1", std::nullopt, "x"})), "1 | NULL | x");
  EXPECT_EQ(My::rowText(join({lenenc("a"), {0x09}, raw("cut")})), "a");
  Bytes thirteen;
  for (int i = 0; i < 13; ++i) thirteen = join({thirteen, lenenc("v")});
  EXPECT_EQ(My::rowText(thirteen), "v | v | v | v | v | v | v | v | v | v | v | v");
  std::vector<std::string> columns;
  for (int i = 0; i < 13; ++i) columns.push_back("c" + std::to_string(i));
  EXPECT_EQ(My::resultSetText(columns, 0, std::nullopt, false),
            "Result set (c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, ...), 0 rows so far");
}

}  // namespace
}  // namespace corvane
