#include "corvane/shared/dns/DNSMessage.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(std::string_view text) {
  Bytes out;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  int high = -1;
  for (char c : text) {
    const int value = nibble(c);
    if (value < 0) continue;
    if (high < 0) {
      high = value;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  return out;
}

// Small writer for the hand-made edge cases; the realistic fixtures below are literal bytes.
struct Wire {
  Bytes bytes;

  Wire& u8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Wire& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); }
  Wire& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v)); }
  Wire& raw(std::initializer_list<std::uint8_t> values) {
    bytes.insert(bytes.end(), values);
    return *this;
  }
  Wire& label(std::string_view text) {
    u8(static_cast<std::uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // Uncompressed name from dotted text; "" is the root.
  Wire& name(std::string_view dotted) {
    while (!dotted.empty()) {
      const auto dot = dotted.find('.');
      label(dotted.substr(0, dot));
      dotted = dot == std::string_view::npos ? std::string_view{} : dotted.substr(dot + 1);
    }
    return u8(0);
  }
  Wire& pointer(std::uint16_t target) { return u16(static_cast<std::uint16_t>(0xC000 | target)); }
  Wire& header(std::uint16_t id, std::uint16_t flags, std::uint16_t qd, std::uint16_t an, std::uint16_t ns = 0,
               std::uint16_t ar = 0) {
    return u16(id).u16(flags).u16(qd).u16(an).u16(ns).u16(ar);
  }
  Wire& question(std::string_view dotted, std::uint16_t type = 1, std::uint16_t cls = 1) {
    return name(dotted).u16(type).u16(cls);
  }
  // A record owned by the first question's name (pointer to offset 12).
  Wire& record(std::uint16_t type, std::uint16_t cls, std::uint32_t ttl, const Bytes& data) {
    pointer(12).u16(type).u16(cls).u32(ttl).u16(static_cast<std::uint16_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  Wire& append(const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
};

Bytes framed(const Bytes& message) {
  Bytes out = Wire{}.u16(static_cast<std::uint16_t>(message.size())).bytes;
  out.insert(out.end(), message.begin(), message.end());
  return out;
}

// Captured from a stub resolver's exchanges: an A query with an EDNS OPT record, and its answer
// through two CNAMEs with names compressed against the question and against earlier RDATA.
const Bytes queryA = hex("1a2b0100000100000000000103777777076578616d706c6503636f6d000001000100002904d0000000000000");
const Bytes responseCNAMEChain =
    hex("1a2b8180000100040000000103777777076578616d706c6503636f6d0000010001c00c000500010000012c0022"
        "03777777076578616d706c6506636f6d2d763409656467657375697465036e657400c02d000500010000546000"
        "14056131343232046473637206616b616d6169c04ac05b00010001000000140004172d4359c05b000100010000"
        "00140004172d435a0000292000000000000000");
const Bytes responseAAAA =
    hex("beef81000001000200000000074578616d706c6503434f4d00001c0001c00c001c000100000e1000100000000000"
        "0000000000ffffc0000201c00c001c000100000e10001026062800021fcb07682080daaf6b8b2c");
const Bytes responseNXDomain =
    hex("004281030001000000010000046e6f7065076578616d706c65036f72670000010001c01100060001000003840029"
        "026e73056963616e6ec019036e6f6303646e73c03178a5084b00001c2000000e100012750000000e10");
const Bytes responseMXAndTXT =
    hex("777781000001000200000001076578616d706c65036e657400000f0001c00c000f00010000003c0009000a046d61"
        "696cc00cc00c001000010000003c000c0b763d73706631202d616c6cc02b000100010000003c0004c0000219");

TEST(DNSMessage, ParsesRealQueryIgnoringTheAdditionalSection) {
  auto query = parseDNSQuery(queryA);
  ASSERT_TRUE(query);
  EXPECT_EQ(query->first, 0x1a2b);
  EXPECT_EQ(query->second, (std::vector<DNSQuestion>{{"www.example.com", 1, 1}}));
}

TEST(DNSMessage, ParsesRealResponsesExactly) {
  auto chain = parseDNSResponse(responseCNAMEChain);
  ASSERT_TRUE(chain);
  EXPECT_EQ(*chain,
            (DNSResponse{
                0x1a2b,
                0,
                false,
                {{"www.example.com", 1, 1}},
                {
                    {"www.example.com", 5, 1, 300, DNSRecordData::cname("www.example.com-v4.edgesuite.net")},
                    {"www.example.com-v4.edgesuite.net", 5, 1, 21600, DNSRecordData::cname("a1422.dscr.akamai.net")},
                    {"a1422.dscr.akamai.net", 1, 1, 20, DNSRecordData::address("23.45.67.89")},
                    {"a1422.dscr.akamai.net", 1, 1, 20, DNSRecordData::address("23.45.67.90")},
                },
            }));

  // Question written in capitals; the mapped address keeps the form inet_ntop gives it.
  auto aaaa = parseDNSResponse(responseAAAA);
  ASSERT_TRUE(aaaa);
  EXPECT_EQ(aaaa->id, 0xbeef);
  EXPECT_EQ(aaaa->questions, (std::vector<DNSQuestion>{{"example.com", 28, 1}}));
  ASSERT_EQ(aaaa->answers.size(), 2u);
  EXPECT_EQ(aaaa->answers[0].data, DNSRecordData::address("::ffff:192.0.2.1"));
  EXPECT_EQ(aaaa->answers[1].data, DNSRecordData::address("2606:2800:21f:cb07:6820:80da:af6b:8b2c"));
  EXPECT_EQ(aaaa->answers[1].ttl, 3600u);

  // No such name: the SOA in the authority section is not read.
  auto nxdomain = parseDNSResponse(responseNXDomain);
  ASSERT_TRUE(nxdomain);
  EXPECT_EQ(nxdomain->responseCode, 3);
  EXPECT_EQ(nxdomain->questions, (std::vector<DNSQuestion>{{"nope.example.org", 1, 1}}));
  EXPECT_TRUE(nxdomain->answers.empty());

  auto mx = parseDNSResponse(responseMXAndTXT);
  ASSERT_TRUE(mx);
  ASSERT_EQ(mx->answers.size(), 2u);
  EXPECT_EQ(mx->answers[0], (DNSRecord{"example.net", 15, 1, 60, DNSRecordData::other()}));
  EXPECT_EQ(mx->answers[1], (DNSRecord{"example.net", 16, 1, 60, DNSRecordData::other()}));
}

TEST(DNSMessage, ResponseHeaderFieldsAndSections) {
  // TC set, RCODE 2, opcode 2 (any opcode is fine in a response), TTL using all 32 bits.
  auto truncated =
      parseDNSResponse(Wire{}.header(7, 0x9282, 1, 1).question("a.test").record(1, 1, 0xFFFFFFFE, {10, 0, 0, 1}).bytes);
  ASSERT_TRUE(truncated);
  EXPECT_TRUE(truncated->isTruncated);
  EXPECT_EQ(truncated->responseCode, 2);
  EXPECT_EQ(truncated->answers.at(0).ttl, 0xFFFFFFFEu);

  auto noQuestions = parseDNSResponse(Wire{}.header(9, 0x8180, 0, 0).bytes);
  ASSERT_TRUE(noQuestions);
  EXPECT_TRUE(noQuestions->questions.empty());

  // Authority and additional counts promise records that are garbage: they are never read.
  auto garbageTail = parseDNSResponse(
      Wire{}.header(1, 0x8180, 1, 1, 5, 5).question("a.test").record(1, 1, 1, {1, 2, 3, 4}).raw({0xFF, 0x41}).bytes);
  ASSERT_TRUE(garbageTail);
  EXPECT_EQ(garbageTail->answers.at(0).data, DNSRecordData::address("1.2.3.4"));

  EXPECT_FALSE(parseDNSResponse(queryA)) << "QR clear is a query";
  EXPECT_FALSE(parseDNSResponse(Bytes(responseCNAMEChain.begin(), responseCNAMEChain.begin() + 11)));
  // An answer count above the records present fails the whole response.
  EXPECT_FALSE(parseDNSResponse(Wire{}.header(1, 0x8180, 1, 2).question("a.test").record(1, 1, 1, {1, 2, 3, 4}).bytes));
}

TEST(DNSMessage, RecordDataDecoding) {
  struct Case {
    const char* what;
    std::uint16_t type;
    std::uint16_t cls;
    Bytes data;
    DNSRecordData expected;
  };
  const Case cases[] = {
      {"A", 1, 1, {192, 0, 2, 7}, DNSRecordData::address("192.0.2.7")},
      {"A of five bytes", 1, 1, {192, 0, 2, 7, 1}, DNSRecordData::other()},
      {"AAAA of four bytes", 28, 1, {192, 0, 2, 7}, DNSRecordData::other()},
      {"AAAA with zero run", 28, 1, hex("20010db8000000000000000000000001"), DNSRecordData::address("2001:db8::1")},
      {"A in class 0x8001", 1, 0x8001, {192, 0, 2, 7}, DNSRecordData::other()},
      {"CNAME in class CH", 5, 3, Wire{}.name("x.test").bytes, DNSRecordData::other()},
      {"TXT", 16, 1, hex("03616263"), DNSRecordData::other()},
      {"CNAME", 5, 1, Wire{}.name("Target.Test").bytes, DNSRecordData::cname("target.test")},
      {"CNAME pointing at the question", 5, 1, Wire{}.pointer(12).bytes, DNSRecordData::cname("a.test")},
  };
  for (const auto& c : cases) {
    auto message = Wire{}.header(1, 0x8180, 1, 1).question("a.test").record(c.type, c.cls, 30, c.data).bytes;
    auto response = parseDNSResponse(message);
    ASSERT_TRUE(response) << c.what;
    ASSERT_EQ(response->answers.size(), 1u) << c.what;
    EXPECT_EQ(response->answers[0].data, c.expected) << c.what;
    EXPECT_EQ(response->answers[0].recordClass, c.cls) << c.what;
  }
}

TEST(DNSMessage, AddressTextIsWhatInetNtopWrites) {
  // Zero runs in every position and length, mapped and compatible IPv4 forms, then random
  // addresses whose groups are often zero.
  std::vector<std::array<std::uint8_t, 16>> addresses;
  for (int start = 0; start < 8; ++start) {
    for (int length = 0; start + length <= 8; ++length) {
      std::array<std::uint8_t, 16> a{};
      for (int g = 0; g < 8; ++g) {
        if (g < start || g >= start + length) a[2 * g + 1] = static_cast<std::uint8_t>(g + 1);
      }
      addresses.push_back(a);
    }
  }
  addresses.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 0, 2, 1});
  addresses.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 192, 0, 2, 1});
  addresses.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0});
  addresses.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  addresses.push_back({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  addresses.push_back({0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 1});
  std::mt19937 random(1234);
  for (int i = 0; i < 2000; ++i) {
    std::array<std::uint8_t, 16> a{};
    for (int g = 0; g < 8; ++g) {
      if (random() % 3 == 0) continue;
      const auto value = random();
      a[2 * g] = random() % 2 ? static_cast<std::uint8_t>(value >> 8) : 0;
      a[2 * g + 1] = static_cast<std::uint8_t>(value);
    }
    addresses.push_back(a);
  }
  for (const auto& address : addresses) {
    char expected[INET6_ADDRSTRLEN];
    ASSERT_TRUE(inet_ntop(AF_INET6, address.data(), expected, sizeof expected));
    auto response = parseDNSResponse(Wire{}
                                         .header(1, 0x8180, 1, 1)
                                         .question("a.test", 28)
                                         .record(28, 1, 1, Bytes(address.begin(), address.end()))
                                         .bytes);
    ASSERT_TRUE(response);
    ASSERT_EQ(response->answers.at(0).data, DNSRecordData::address(expected));
  }
  for (const Bytes& v4 : {Bytes{0, 0, 0, 0}, Bytes{255, 255, 255, 255}, Bytes{10, 0, 100, 9}, Bytes{1, 20, 199, 200}}) {
    char expected[INET_ADDRSTRLEN];
    ASSERT_TRUE(inet_ntop(AF_INET, v4.data(), expected, sizeof expected));
    auto response = parseDNSResponse(Wire{}.header(1, 0x8180, 1, 1).question("a.test").record(1, 1, 1, v4).bytes);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->answers.at(0).data, DNSRecordData::address(expected));
  }
}

TEST(DNSMessage, UnreadableCNAMEFailsTheWholeResponse) {
  // Target name "x.test" needs 8 bytes; RDLENGTH says 7, so it ends one byte past its RDATA.
  Wire overrun;
  overrun.header(1, 0x8180, 1, 2).question("a.test").record(1, 1, 5, {1, 1, 1, 1});
  overrun.pointer(12).u16(5).u16(1).u32(5).u16(7).name("x.test");
  EXPECT_FALSE(parseDNSResponse(overrun.bytes));

  // The same with the right length is accepted, which shows the length was the fault.
  Wire exact;
  exact.header(1, 0x8180, 1, 2).question("a.test").record(1, 1, 5, {1, 1, 1, 1});
  exact.pointer(12).u16(5).u16(1).u32(5).u16(8).name("x.test");
  ASSERT_TRUE(parseDNSResponse(exact.bytes));

  // An empty RDATA at the end of the message has no name in it.
  EXPECT_FALSE(parseDNSResponse(Wire{}.header(1, 0x8180, 1, 1).question("a.test").record(5, 1, 5, {}).bytes));
}

TEST(DNSMessage, ReadRecordMovesTheCursorOnlyOnSuccess) {
  auto message = Wire{}.header(1, 0x8180, 1, 1).question("a.test").record(16, 1, 9, hex("03616263")).bytes;
  std::size_t cursor = 12 + 8 + 4;
  auto record = readDNSRecord(message, cursor);
  ASSERT_TRUE(record);
  EXPECT_EQ(cursor, message.size());

  // RDLENGTH one past the end.
  message.pop_back();
  cursor = 24;
  EXPECT_FALSE(readDNSRecord(message, cursor));
  EXPECT_EQ(cursor, 24u);

  // Fixed fields cut short.
  Bytes shortFields(message.begin(), message.begin() + 24 + 2 + 7);
  EXPECT_FALSE(readDNSRecord(shortFields, cursor));
}

TEST(DNSMessage, QueryAcceptance) {
  struct Case {
    const char* what;
    std::uint16_t flags;
    std::uint16_t questions;
    bool accepted;
  };
  const Case cases[] = {
      {"plain", 0x0100, 1, true},        {"AA, TC and RD set", 0x0700, 1, true}, {"eight questions", 0x0100, 8, true},
      {"QR set", 0x8100, 1, false},      {"opcode 2 with RD", 0x1100, 1, false}, {"opcode 1", 0x0800, 1, false},
      {"no question", 0x0100, 0, false}, {"nine questions", 0x0100, 9, false},
  };
  for (const auto& c : cases) {
    Wire wire;
    wire.header(0x4444, c.flags, c.questions, 0);
    for (int i = 0; i < c.questions; ++i) wire.question("q.test", 28, 1);
    auto query = parseDNSQuery(wire.bytes);
    EXPECT_EQ(query.has_value(), c.accepted) << c.what;
    if (query) {
      EXPECT_EQ(query->second.size(), c.questions) << c.what;
    }
  }
  EXPECT_FALSE(parseDNSQuery(Bytes(queryA.begin(), queryA.begin() + 11)));
  // A question missing its class.
  EXPECT_FALSE(parseDNSQuery(Wire{}.header(1, 0x0100, 1, 0).name("q.test").u16(1).bytes));
}

TEST(DNSMessage, NameNormalisation) {
  EXPECT_EQ(normalizedDNSName("WWW.Example.COM."), "www.example.com");
  EXPECT_EQ(normalizedDNSName("Example.com.."), "example.com");
  EXPECT_EQ(normalizedDNSName("..."), "");
  EXPECT_EQ(normalizedDNSName("ÄÖÜ.Straße.DE"), "äöü.straße.de");
  EXPECT_EQ(normalizedDNSName("ΣΊΣΥΦΟΣ"), "σίσυφος") << "full mapping, final sigma included";
  EXPECT_EQ(normalizedDNSName("İ"), "i\u0307") << "language-neutral, not Turkish";

  // On the wire: capitals and a literal trailing dot inside the last label.
  auto name = readDNSName(Wire{}.label("WWW").label("Example").label("COM.").u8(0).bytes, 0);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->first, "www.example.com");
  EXPECT_EQ(name->second, 18u);

  auto root = readDNSName(Bytes{0}, 0);
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, (std::pair<std::string, std::size_t>{"", 1}));

  // Invalid UTF-8 becomes U+FFFD per maximal subpart; a truncated sequence is one replacement.
  auto replaced = readDNSName(Bytes{4, 'a', 0xFF, 0xE2, 0x82, 3, 0xC3, 0x84, 'x', 0}, 0);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->first, "a\uFFFD\uFFFD.äx");

  struct Case {
    Bytes label;
    std::string expected;
  };
  const Case cases[] = {
      {{0xF0, 0x9F, 0x98, 0x80}, "\U0001F600"},
      {{0xF0, 0x9F, 0x98}, "\uFFFD"},
      {{0xE0, 0x80, 0x80}, "\uFFFD\uFFFD\uFFFD"},  // overlong
      {{0xED, 0xA0, 0x80}, "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {{0xC0, 0xAF, 'z'}, "\uFFFD\uFFFDz"},
      {{'o', 'k', 0xF4, 0x90, 0x80, 0x80}, "ok\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    Bytes wire{static_cast<std::uint8_t>(c.label.size())};
    wire.insert(wire.end(), c.label.begin(), c.label.end());
    wire.push_back(0);
    auto decoded = readDNSName(wire, 0);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->first, c.expected);
  }
}

TEST(DNSMessage, NameLengthLimit) {
  // Three labels of 63 and one of 62: lengths plus one add up to exactly 255.
  const std::string l63(63, 'a');
  Wire limit;
  limit.label(l63).label(l63).label(l63).label(std::string(62, 'b')).u8(0);
  auto name = readDNSName(limit.bytes, 0);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->first.size(), 63u * 3 + 62 + 3);
  EXPECT_EQ(name->second, limit.bytes.size());

  Wire over;
  over.label(l63).label(l63).label(l63).label(l63).u8(0);
  EXPECT_FALSE(readDNSName(over.bytes, 0));

  // The total runs across jumps: 192 bytes before a pointer to a 63-byte label, each part
  // within the limit on its own.
  Wire across;
  across.label(l63).u8(0);
  const std::size_t start = across.bytes.size();
  across.label(l63).label(l63).label(l63).pointer(0);
  EXPECT_FALSE(readDNSName(across.bytes, start));
}

TEST(DNSMessage, CompressionPointers) {
  // A name at 12, then a chain of pointers, each pointing at the one before.
  Wire wire;
  wire.header(1, 0x8180, 0, 0).name("deep.test");
  std::vector<std::size_t> pointerAt{12};
  for (int i = 0; i < 65; ++i) {
    pointerAt.push_back(wire.bytes.size());
    wire.pointer(static_cast<std::uint16_t>(pointerAt[pointerAt.size() - 2]));
  }
  auto sixtyFour = readDNSName(wire.bytes, pointerAt[64]);
  ASSERT_TRUE(sixtyFour);
  EXPECT_EQ(sixtyFour->first, "deep.test");
  EXPECT_EQ(sixtyFour->second, pointerAt[64] + 2) << "a name ends after its first pointer";
  EXPECT_FALSE(readDNSName(wire.bytes, pointerAt[65])) << "65 jumps";

  // Labels before a pointer, and a pointer into the middle of an earlier name.
  Wire mixed;
  mixed.name("a.example.test").label("www").pointer(2);
  auto suffix = readDNSName(mixed.bytes, 16);
  ASSERT_TRUE(suffix);
  EXPECT_EQ(suffix->first, "www.example.test");
  EXPECT_EQ(suffix->second, 22u);

  struct Bad {
    const char* what;
    Bytes bytes;
    std::size_t offset;
  };
  const Bad bad[] = {
      {"pointer to itself", Wire{}.label("x").u8(0).pointer(3).bytes, 3},
      {"pointer forwards", Wire{}.pointer(4).u8(0).u8(0).label("x").u8(0).bytes, 0},
      {"pointer to the name's own start", Wire{}.label("a").pointer(0).bytes, 0},
      {"pointer not below the previous target", Bytes{1, 'x', 0xC0, 0x04, 0, 0xC0, 0x00}, 5},
      {"pointer missing its second byte", Bytes{1, 'a', 0, 0xC0}, 3},
      {"label type 0x40", Bytes{0x41, 'a', 0}, 0},
      {"label type 0x80", Bytes{0x81, 'a', 0}, 0},
      {"label past the end", Bytes{5, 'a', 'b'}, 0},
      {"name not closed", Bytes{1, 'a'}, 0},
      {"offset at the end", Bytes{0}, 1},
      {"offset past the end", Bytes{0}, 9},
  };
  for (const auto& b : bad) EXPECT_FALSE(readDNSName(b.bytes, b.offset)) << b.what;
}

TEST(DNSMessage, MeasuringMessages) {
  for (const Bytes* message : {&queryA, &responseCNAMEChain, &responseAAAA, &responseNXDomain, &responseMXAndTXT}) {
    EXPECT_EQ(dnsMessageLength(*message, 0), message->size());
  }
  Bytes padded = Bytes{0xAA, 0xBB};
  padded.insert(padded.end(), responseAAAA.begin(), responseAAAA.end());
  padded.push_back(0);
  EXPECT_EQ(dnsMessageLength(padded, 2), responseAAAA.size()) << "measured from the offset, trailing byte ignored";

  Bytes cut(responseCNAMEChain.begin(), responseCNAMEChain.end() - 1);
  EXPECT_FALSE(dnsMessageLength(cut, 0));
  EXPECT_FALSE(dnsMessageLength(Bytes(11, 0), 0));
  EXPECT_FALSE(dnsMessageLength(queryA, queryA.size() + 1));

  auto manyLabels = [](int count) {
    Wire wire;
    wire.header(1, 0x0100, 1, 0);
    for (int i = 0; i < count; ++i) wire.label("a");
    return wire.u8(0).u16(1).u16(1).bytes;
  };
  EXPECT_EQ(dnsMessageLength(manyLabels(128), 0), manyLabels(128).size());
  EXPECT_FALSE(dnsMessageLength(manyLabels(129), 0));
  EXPECT_FALSE(dnsMessageLength(Wire{}.header(1, 0x0100, 1, 0).raw({0x41, 0}).u32(0).bytes, 0));
  // A pointer ends the name without being followed, even a pointer that points forwards.
  EXPECT_EQ(dnsMessageLength(Wire{}.header(1, 0x0100, 1, 0).pointer(0x3FFF).u32(0).bytes, 0), 18u);
}

TEST(DNSMessage, SplittingDatagrams) {
  Bytes two = responseAAAA;
  two.insert(two.end(), responseNXDomain.begin(), responseNXDomain.end());
  auto messages = splitDNSDatagram(two, 16);
  EXPECT_EQ(messages, (std::vector<DNSMessageBytes>{responseAAAA, responseNXDomain}));

  // Two messages and a torn third: the complete ones are kept.
  Bytes torn = two;
  torn.insert(torn.end(), queryA.begin(), queryA.begin() + 20);
  EXPECT_EQ(splitDNSDatagram(torn, 16).size(), 2u);

  Bytes garbage{0x01, 0x02, 0x03};
  EXPECT_EQ(splitDNSDatagram(garbage, 16), (std::vector<DNSMessageBytes>{garbage}));

  Bytes seventeen;
  for (int i = 0; i < 17; ++i) {
    auto one = Wire{}.header(static_cast<std::uint16_t>(i), 0x0100, 1, 0).question("x.test").bytes;
    seventeen.insert(seventeen.end(), one.begin(), one.end());
  }
  auto sixteen = splitDNSDatagram(seventeen, 16);
  ASSERT_EQ(sixteen.size(), 16u);
  EXPECT_EQ(parseDNSQuery(sixteen[15])->first, 15);

  EXPECT_TRUE(splitDNSDatagram(Bytes{}, 16).empty());
}

TEST(DNSMessage, DeframingStreams) {
  EXPECT_EQ(deframeDNSStream(Bytes{0x00}), (std::pair<std::vector<DNSMessageBytes>, std::size_t>{{}, 0}));
  EXPECT_EQ(deframeDNSStream(Bytes{0x00, 0x05, 1, 2, 3, 4}).second, 0u);

  Bytes stream = framed(responseAAAA);
  const Bytes second = framed(responseCNAMEChain);
  stream.insert(stream.end(), second.begin(), second.begin() + 40);
  auto [messages, consumed] = deframeDNSStream(stream);
  EXPECT_EQ(messages, (std::vector<DNSMessageBytes>{responseAAAA}));
  EXPECT_EQ(consumed, responseAAAA.size() + 2);

  auto [empties, emptyConsumed] = deframeDNSStream(Bytes{0, 0, 0, 0, 0});
  EXPECT_EQ(empties, (std::vector<DNSMessageBytes>{{}, {}}));
  EXPECT_EQ(emptyConsumed, 4u);
}

TEST(DNSMessage, StreamSplitAcrossChunksReassembles) {
  // Two responses fed one byte at a time, the way a TCP flow's buffer grows: each comes out
  // exactly once, when its last byte arrives, and nothing is left over.
  Bytes stream = framed(responseCNAMEChain);
  const Bytes second = framed(responseNXDomain);
  stream.insert(stream.end(), second.begin(), second.end());
  Bytes buffer;
  std::vector<DNSMessageBytes> seen;
  std::vector<std::size_t> completedAt;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    buffer.push_back(stream[i]);
    auto [messages, consumed] = deframeDNSStream(buffer);
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
    for (auto& message : messages) {
      seen.push_back(std::move(message));
      completedAt.push_back(i + 1);
    }
  }
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(seen, (std::vector<DNSMessageBytes>{responseCNAMEChain, responseNXDomain}));
  EXPECT_EQ(completedAt, (std::vector<std::size_t>{responseCNAMEChain.size() + 2, stream.size()}));
  EXPECT_TRUE(parseDNSResponse(seen.at(1)));
}

}  // namespace
}  // namespace corvane
