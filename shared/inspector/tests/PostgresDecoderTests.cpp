// PostgreSQL traffic: start-up and encryption requests, the extended query messages, secrets kept
// out, DataRow runs folded into one message, error fields, and the bytes that stop a direction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/PostgresDecoder.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tone = WireMessage::Tone;

void append(Bytes& out, std::string_view s) {
  for (char c : s) out.push_back(static_cast<std::uint8_t>(c));
}
void append32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void append16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
Bytes cstr(std::string_view s) {
  Bytes out;
  append(out, s);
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
Bytes typed(char type, const Bytes& payload) {
  Bytes out = {static_cast<std::uint8_t>(type)};
  append32(out, static_cast<std::uint32_t>(payload.size() + 4));
  for (std::uint8_t b : payload) out.push_back(b);
  return out;
}
Bytes untyped(std::uint32_t code, const Bytes& payload) {
  Bytes out;
  append32(out, static_cast<std::uint32_t>(payload.size() + 8));
  append32(out, code);
  for (std::uint8_t b : payload) out.push_back(b);
  return out;
}
Bytes u32(std::uint32_t v) {
  Bytes out;
  append32(out, v);
  return out;
}
Bytes u16(std::uint16_t v) {
  Bytes out;
  append16(out, v);
  return out;
}
Bytes raw(std::string_view s) {
  Bytes out;
  append(out, s);
  return out;
}

std::vector<std::string> texts(const WireDecodeResult& r) {
  std::vector<std::string> out;
  for (const auto& m : r.messages) out.push_back(m.text);
  return out;
}

Bytes dataRow(std::initializer_list<std::optional<std::string>> values) {
  Bytes p = u16(static_cast<std::uint16_t>(values.size()));
  for (const auto& v : values) {
    if (!v) {
      p = join({p, u32(0xFFFFFFFF)});
    } else {
      p = join({p, u32(static_cast<std::uint32_t>(v->size())), raw(*v)});
    }
  }
  return typed('D', p);
}

TEST(PostgresDecoder, StartupSslAndThePasswordOnTheClientSide) {
  const Bytes sent = join(
      {untyped(PostgresDecoder::sslRequest, {}),
       untyped(PostgresDecoder::startupV30, join({cstr("user"), cstr("alice"), cstr("database"), cstr("shop"), {0}})),
       typed('p', cstr("s3cretpw")), typed('Q', cstr("select\n   1,\n\n  2  ")), typed('X', {})});
  const auto client = PostgresDecoder::describeClient(sent);
  EXPECT_EQ(texts(client.result), (std::vector<std::string>{"SSLRequest", "Startup v3.0 user=alice database=shop",
                                                            "Password or SASL response (hidden), 9 bytes",
                                                            "Query: select 1, 2", "Terminate"}));
  EXPECT_EQ(client.encryptionRequests, 1);
  EXPECT_EQ(client.result.consumed, static_cast<std::int64_t>(sent.size()));
  EXPECT_FALSE(client.result.invalid);
  for (const auto& m : client.result.messages) {
    EXPECT_EQ(m.tone, Tone::command);
    EXPECT_EQ(m.text.find("s3cret"), std::string::npos);
  }

  const auto v32 =
      PostgresDecoder::describeClient(untyped(PostgresDecoder::startupV32, join({cstr("user"), cstr("bob")})));
  EXPECT_EQ(texts(v32.result), std::vector<std::string>{"Startup v3.2 user=bob"});

  const auto cancel =
      PostgresDecoder::describeClient(untyped(PostgresDecoder::cancelRequest, join({u32(4242), u32(777)})));
  EXPECT_EQ(texts(cancel.result), std::vector<std::string>{"CancelRequest for backend 4242"});
}

TEST(PostgresDecoder, ExtendedQueryMessages) {
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {typed('P', join({cstr(""), cstr("select 1"), u16(0)})), "Parse unnamed statement: select 1"},
      {typed('P', join({cstr("s1"), cstr("select $1")})), "Parse statement s1: select $1"},
      {typed('B', join({cstr(""), cstr("s1"), u16(0), u16(2), u32(2), raw("42"), u32(3), raw("abc"), u16(0)})),
       "Bind unnamed portal to statement s1: ('42', 'abc')"},
      {typed('B', join({cstr("p"), cstr(""), u16(1), u16(1), u16(2), u32(8), Bytes(8, 0x01), u32(0xFFFFFFFF)})),
       "Bind portal p to unnamed statement: (<8 bytes binary>, NULL)"},
      {typed('B', join({cstr(""), cstr(""), u16(2), u16(0), u16(1), u16(2), u32(1), raw("x"), u32(4), raw("abcd")})),
       "Bind unnamed portal to unnamed statement: ('x', <4 bytes binary>)"},
      {typed('B', join({cstr(""), cstr(""), u16(0), u16(0)})), "Bind unnamed portal to unnamed statement"},
      {typed('E', join({cstr(""), u32(0)})), "Execute unnamed portal"},
      {typed('E', join({cstr("c1"), u32(50)})), "Execute portal c1, max 50 rows"},
      {typed('C', join({raw("P"), cstr("")})), "Close portal "},
      {typed('C', join({raw("S"), cstr("s1")})), "Close statement s1"},
      {typed('D', join({raw("P"), cstr("")})), "Describe unnamed portal"},
      {typed('D', join({raw("S"), cstr("")})), "Describe unnamed statement"},
      {typed('S', {}), "Sync"},
      {typed('d', Bytes(5, 'x')), "CopyData 5 bytes"},
  };
  for (const auto& [bytes, text] : cases) {
    Bytes sent = untyped(PostgresDecoder::startupV30, {0});
    for (std::uint8_t b : bytes) sent.push_back(b);
    const auto r = PostgresDecoder::describeClient(sent);
    ASSERT_EQ(r.result.messages.size(), 2u) << text;
    EXPECT_EQ(r.result.messages[1].text, text);
    EXPECT_EQ(r.result.messages[1].length, static_cast<std::int64_t>(bytes.size())) << text;
  }
  const auto fail = PostgresDecoder::clientMessageText('f', WireReader(cstr("bad file")));
  EXPECT_EQ(fail.text, "CopyFail: bad file");
  EXPECT_EQ(fail.tone, Tone::error);

  Bytes thirteen = join({cstr(""), cstr(""), u16(0), u16(13)});
  for (int i = 0; i < 13; ++i) thirteen = join({thirteen, u32(1), raw(std::to_string(i % 10))});
  EXPECT_TRUE(PostgresDecoder::clientMessageText('B', WireReader(thirteen)).text.ends_with("'1', ...)"));
}

TEST(PostgresDecoder, ServerAnswersEncryptionThenTypedMessages) {
  const auto tls = PostgresDecoder::describeServer(raw("S\x16\x03\x01\x02\x05\x01"), 1);
  EXPECT_EQ(texts(tls), std::vector<std::string>{"SSL accepted, TLS follows"});
  EXPECT_TRUE(tls.invalid);
  EXPECT_EQ(tls.consumed, 1);

  const Bytes refused = join({raw("N"), typed('R', u32(0)), typed('Z', raw("I"))});
  const auto plain = PostgresDecoder::describeServer(refused, 1);
  EXPECT_EQ(texts(plain), (std::vector<std::string>{"Encryption refused, plaintext follows", "Authentication OK",
                                                    "ReadyForQuery (idle)"}));
  EXPECT_EQ(plain.consumed, static_cast<std::int64_t>(refused.size()));

  // A server that answers no encryption request starts with a typed message.
  const auto direct = PostgresDecoder::describeServer(typed('R', u32(0)), 2);
  EXPECT_EQ(texts(direct), std::vector<std::string>{"Authentication OK"});
}

TEST(PostgresDecoder, DataRowRunsBecomeOneMessage) {
  const Bytes rows =
      join({typed('T', join({u16(2), cstr("id"), Bytes(18, 0), cstr("name"), Bytes(18, 0)})), dataRow({"1", "alice"}),
            dataRow({"2", std::nullopt}), dataRow({"3", "carol"}), typed('C', cstr("SELECT 3")), dataRow({"9"})});
  const auto r = PostgresDecoder::describeServer(rows, 0);
  EXPECT_EQ(texts(r), (std::vector<std::string>{"RowDescription: id, name", "DataRow x 3, first: 1 | alice",
                                                "CommandComplete SELECT 3", "DataRow: 9"}));
  ASSERT_EQ(r.messages.size(), 4u);
  EXPECT_EQ(r.messages[1].start, r.messages[0].start + r.messages[0].length);
  EXPECT_EQ(r.messages[1].start + r.messages[1].length, r.messages[2].start);
  EXPECT_EQ(r.consumed, static_cast<std::int64_t>(rows.size()));

  // A run is still emitted when the bytes stop inside the next message.
  Bytes cut = dataRow({"1"});
  cut.insert(cut.end(), 3, 0);
  cut[cut.size() - 3] = 'C';
  const auto stopped = PostgresDecoder::describeServer(cut, 0);
  EXPECT_EQ(texts(stopped), std::vector<std::string>{"DataRow: 1"});
  EXPECT_EQ(stopped.consumed, static_cast<std::int64_t>(cut.size() - 3));
  EXPECT_FALSE(stopped.invalid);

  Bytes wide = u16(13);
  for (int i = 0; i < 13; ++i) wide = join({wide, u32(1), raw("v")});
  EXPECT_EQ(PostgresDecoder::dataRowText(WireReader(wide)), "v | v | v | v | v | v | v | v | v | v | v | v | ...");
  EXPECT_EQ(PostgresDecoder::dataRowText(WireReader(u16(0))), "(no columns)");
}

TEST(PostgresDecoder, ServerMessageTexts) {
  const Bytes errorFields = join({raw("S"),
                                  cstr("ERROR"),
                                  raw("V"),
                                  cstr("ERROR"),
                                  raw("C"),
                                  cstr("42P01"),
                                  raw("M"),
                                  cstr("relation t does not exist"),
                                  {0}});
  struct Case {
    char type;
    Bytes payload;
    std::string text;
    Tone tone;
  };
  const std::vector<Case> cases = {
      {'E', errorFields, "ERROR 42P01: relation t does not exist", Tone::error},
      {'N', errorFields, "ERROR 42P01: relation t does not exist", Tone::info},
      {'N', join({raw("M"), cstr("hi")}), "NOTICE: hi", Tone::info},
      {'E', join({raw("S"), cstr("FATAL"), raw("S"), cstr("PANIC")}), "PANIC: ", Tone::error},
      {'R', join({u32(10), cstr("SCRAM-SHA-256"), cstr("SCRAM-SHA-256-PLUS"), {0}}),
       "Authentication: SASL SCRAM-SHA-256, SCRAM-SHA-256-PLUS", Tone::reply},
      {'R', join({u32(11), raw("r=nonce,s=salt")}), "Authentication: SASL continue", Tone::reply},
      {'R', join({u32(5), raw("salt")}), "Authentication: MD5 password requested", Tone::reply},
      {'R', u32(42), "Authentication request 42", Tone::reply},
      {'R', {}, "Authentication request 99", Tone::reply},
      {'S', join({cstr("server_version"), cstr("15.5")}), "ParameterStatus server_version = 15.5", Tone::info},
      {'K', join({u32(321), u32(99999)}), "BackendKeyData pid 321", Tone::info},
      {'K', {}, "BackendKeyData pid ?", Tone::info},
      {'Z', raw("T"), "ReadyForQuery (in transaction)", Tone::reply},
      {'Z', raw("E"), "ReadyForQuery (failed transaction)", Tone::reply},
      {'Z', {}, "ReadyForQuery (?)", Tone::reply},
      {'T', u16(0), "RowDescription: no columns", Tone::reply},
      {'T', join({u16(2), cstr("a"), Bytes(18, 0), cstr("b"), Bytes(3, 0)}), "RowDescription: a", Tone::reply},
      {'t', u16(3), "ParameterDescription, 3 parameters", Tone::reply},
      {'A', join({u32(1), cstr("jobs"), cstr("ready")}), "Notification jobs: ready", Tone::info},
      {'v', {}, "NegotiateProtocolVersion", Tone::info},
  };
  for (const auto& c : cases) {
    const auto m = PostgresDecoder::serverMessageText(static_cast<std::uint8_t>(c.type), WireReader(c.payload));
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.tone, c.tone) << c.text;
  }
}

TEST(PostgresDecoder, StopsAtMalformedOrUnfinishedMessages) {
  const Bytes startup = untyped(PostgresDecoder::startupV30, {0});
  struct Case {
    std::string name;
    Bytes bytes;
    std::size_t messages;
    std::int64_t consumed;
    bool invalid;
  };
  const auto afterStartup = static_cast<std::int64_t>(startup.size());
  const std::vector<Case> cases = {
      {"empty", {}, 0, 0, false},
      {"short untyped", Bytes(7, 0), 0, 0, false},
      {"untyped too long", join({u32(10'001), u32(PostgresDecoder::startupV30)}), 0, 0, true},
      {"untyped too short", join({u32(7), u32(PostgresDecoder::startupV30)}), 0, 0, true},
      {"unknown code", join({u32(8), u32(12345)}), 0, 0, true},
      {"untyped cut", join({u32(100), u32(PostgresDecoder::startupV30)}), 0, 0, false},
      {"typed length 3", join({startup, raw("Q"), u32(3)}), 1, afterStartup, true},
      {"typed length too large", join({startup, raw("Q"), u32(1'073'741'825)}), 1, afterStartup, true},
      {"unknown type", join({startup, typed('Z', {})}), 1, afterStartup, true},
      {"typed cut", join({startup, raw("Q"), u32(20), raw("sel")}), 1, afterStartup, false},
      {"typed header cut", join({startup, raw("Q\x00")}), 1, afterStartup, false},
  };
  for (const auto& c : cases) {
    const auto r = PostgresDecoder::describeClient(c.bytes);
    EXPECT_EQ(r.result.messages.size(), c.messages) << c.name;
    EXPECT_EQ(r.result.consumed, c.consumed) << c.name;
    EXPECT_EQ(r.result.invalid, c.invalid) << c.name;
  }
  const auto server = PostgresDecoder::describeServer(join({typed('Z', raw("I")), raw("R"), u32(3)}), 0);
  EXPECT_EQ(server.messages.size(), 1u);
  EXPECT_TRUE(server.invalid);
  EXPECT_EQ(server.consumed, 6);
}

TEST(PostgresDecoder, CollapsedTextJoinsLinesAndCutsLongQueries) {
  EXPECT_EQ(PostgresDecoder::collapsedText("  select *\r\n\tfrom t \xE2\x80\xA8 where\xC2\x85x = 1\v\f"),
            "select * from t where x = 1");
  EXPECT_EQ(PostgresDecoder::collapsedText(std::string(401, 'a')), std::string(400, 'a') + "... (401 bytes)");
  EXPECT_EQ(PostgresDecoder::collapsedText(""), "");
}

}  // namespace
}  // namespace corvane
