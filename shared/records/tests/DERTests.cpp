#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/objects.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "corvane/shared/records/DER.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

// "02 01 00" → bytes.
DERBytes hex(std::string_view text) {
  DERBytes out;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    const int nibble = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = nibble;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
      high = -1;
    }
  }
  return out;
}

DERBytes ascii(std::string_view text) { return DERBytes(text.begin(), text.end()); }

DERBytes join(DERBytes a, const DERBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// OpenSSL as an independent reader: it must take the whole encoding, and writing back what it
// read must give the same bytes (its own encoder is minimal DER).
template <class T, class Decode, class Encode, class Free>
std::unique_ptr<T, Free> openSslRead(const DERBytes& der, Decode decode, Encode encode, Free free) {
  const unsigned char* at = der.data();
  std::unique_ptr<T, Free> value(decode(nullptr, &at, static_cast<long>(der.size())), free);
  EXPECT_TRUE(value) << "OpenSSL refused the encoding";
  if (!value) return value;
  EXPECT_EQ(at, der.data() + der.size()) << "OpenSSL read only part of the encoding";
  unsigned char* back = nullptr;
  const int length = encode(value.get(), &back);
  EXPECT_EQ(DERBytes(back, back + std::max(length, 0)), der) << "OpenSSL writes it differently";
  OPENSSL_free(back);
  return value;
}

auto openSslInteger(const DERBytes& der) {
  return openSslRead<ASN1_INTEGER>(der, d2i_ASN1_INTEGER, i2d_ASN1_INTEGER, &ASN1_INTEGER_free);
}
auto openSslObject(const DERBytes& der) {
  return openSslRead<ASN1_OBJECT>(der, d2i_ASN1_OBJECT, i2d_ASN1_OBJECT, &ASN1_OBJECT_free);
}
auto openSslTime(const DERBytes& der) {
  return openSslRead<ASN1_TIME>(der, d2i_ASN1_TIME, i2d_ASN1_TIME, &ASN1_STRING_free);
}

Date at(const char* iso) { return parseIso8601(iso).value(); }

TEST(DER, LengthOctets) {
  const struct {
    std::int64_t length;
    const char* octets;
  } cases[] = {
      {0, "00"},
      {1, "01"},
      {127, "7F"},
      {128, "81 80"},
      {255, "81 FF"},
      {256, "82 01 00"},
      {65535, "82 FF FF"},
      {65536, "83 01 00 00"},
      {16777215, "83 FF FF FF"},
      {16777216, "84 01 00 00 00"},
      {4294967296, "85 01 00 00 00 00"},
      {std::numeric_limits<std::int64_t>::max(), "88 7F FF FF FF FF FF FF FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(derLength(c.length), hex(c.octets)) << c.length;
  EXPECT_THROW(derLength(-1), std::invalid_argument);
}

TEST(DER, TagLengthValueAtTheLengthBoundaries) {
  EXPECT_EQ(derTLV(0x04, {}), hex("04 00"));
  const struct {
    std::size_t size;
    const char* header;
  } cases[] = {
      {1, "04 01"},      {127, "04 7F"},       {128, "04 81 80"},      {200, "04 81 C8"},
      {255, "04 81 FF"}, {256, "04 82 01 00"}, {65535, "04 82 FF FF"}, {65536, "04 83 01 00 00"},
  };
  for (const auto& c : cases) {
    DERBytes contents(c.size);
    for (std::size_t i = 0; i < c.size; ++i) contents[i] = static_cast<std::uint8_t>(i * 7 + 1);
    const DERBytes der = derTLV(0x04, contents);
    EXPECT_EQ(der, join(hex(c.header), contents)) << c.size;

    // OpenSSL reads it as an OCTET STRING holding exactly those bytes.
    const unsigned char* p = der.data();
    std::unique_ptr<ASN1_OCTET_STRING, decltype(&ASN1_OCTET_STRING_free)> read(
        d2i_ASN1_OCTET_STRING(nullptr, &p, static_cast<long>(der.size())), &ASN1_OCTET_STRING_free);
    ASSERT_TRUE(read) << c.size;
    EXPECT_EQ(p, der.data() + der.size());
    EXPECT_EQ(
        DERBytes(ASN1_STRING_get0_data(read.get()), ASN1_STRING_get0_data(read.get()) + ASN1_STRING_length(read.get())),
        contents);
  }
  // The identifier octet and the contents are the caller's, unchecked.
  EXPECT_EQ(derTLV(0xA0, hex("02 01 02")), hex("A0 03 02 01 02"));
  EXPECT_EQ(derTLV(0x0C, ascii("a")), hex("0C 01 61"));
}

TEST(DER, IntegerFromMagnitude) {
  const struct {
    const char* magnitude;
    const char* der;
  } cases[] = {
      {"", "02 01 00"},
      {"00", "02 01 00"},
      {"00 00", "02 01 00"},
      {"00 7F", "02 01 7F"},
      {"01", "02 01 01"},
      {"7F FF", "02 02 7F FF"},
      {"80", "02 02 00 80"},
      {"FF", "02 02 00 FF"},
      {"00 80", "02 02 00 80"},
      {"80 00", "02 03 00 80 00"},
      {"00 00 FF 01", "02 03 00 FF 01"},
      // A 20-octet serial number with its top bit set takes a 21st octet.
      {"F1 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14",
       "02 15 00 F1 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14"},
  };
  for (const auto& c : cases) {
    const DERBytes der = derInteger(std::span<const std::uint8_t>(hex(c.magnitude)));
    EXPECT_EQ(der, hex(c.der)) << c.magnitude;
    // OpenSSL reads the same non-negative number back.
    auto read = openSslInteger(der);
    ASSERT_TRUE(read);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> number(ASN1_INTEGER_to_BN(read.get(), nullptr), &BN_free);
    ASSERT_TRUE(number);
    EXPECT_FALSE(BN_is_negative(number.get())) << c.magnitude;
    DERBytes magnitude(static_cast<std::size_t>(BN_num_bytes(number.get())));
    BN_bn2bin(number.get(), magnitude.data());
    DERBytes expected = hex(c.magnitude);
    expected.erase(expected.begin(), std::find_if(expected.begin(), expected.end(), [](auto b) { return b != 0; }));
    EXPECT_EQ(magnitude, expected) << c.magnitude;
  }
}

TEST(DER, IntegerFromNumber) {
  const struct {
    std::int64_t value;
    const char* der;
  } cases[] = {
      {0, "02 01 00"},
      {2, "02 01 02"},
      {127, "02 01 7F"},
      {128, "02 02 00 80"},
      {255, "02 02 00 FF"},
      {256, "02 02 01 00"},
      {32767, "02 02 7F FF"},
      {32768, "02 03 00 80 00"},
      {65535, "02 03 00 FF FF"},
      {2147483648, "02 05 00 80 00 00 00"},
      {std::numeric_limits<std::int64_t>::max(), "02 08 7F FF FF FF FF FF FF FF"},
  };
  for (const auto& c : cases) {
    const DERBytes der = derInteger(c.value);
    EXPECT_EQ(der, hex(c.der)) << c.value;
    auto read = openSslInteger(der);
    ASSERT_TRUE(read);
    std::int64_t back = -1;
    ASSERT_EQ(ASN1_INTEGER_get_int64(&back, read.get()), 1);
    EXPECT_EQ(back, c.value);
  }
  EXPECT_THROW(derInteger(std::int64_t{-1}), std::invalid_argument);
  EXPECT_THROW(derInteger(std::numeric_limits<std::int64_t>::min()), std::invalid_argument);
}

TEST(DER, ObjectIdentifiers) {
  const struct {
    const char* text;
    const char* der;
    const char* canonical;  // how OpenSSL writes the arcs back
  } cases[] = {
      {"1.2.840.10045.2.1", "06 07 2A 86 48 CE 3D 02 01", "1.2.840.10045.2.1"},
      {"1.2.840.10045.3.1.7", "06 08 2A 86 48 CE 3D 03 01 07", "1.2.840.10045.3.1.7"},
      {"1.2.840.10045.4.3.2", "06 08 2A 86 48 CE 3D 04 03 02", "1.2.840.10045.4.3.2"},
      {"2.5.4.3", "06 03 55 04 03", "2.5.4.3"},
      {"1.3.6.1.5.5.7.3.1", "06 08 2B 06 01 05 05 07 03 01", "1.3.6.1.5.5.7.3.1"},
      {"1.2.0", "06 02 2A 00", "1.2.0"},
      {"1.2.127", "06 02 2A 7F", "1.2.127"},
      {"1.2.128", "06 03 2A 81 00", "1.2.128"},
      {"1.2.16383", "06 03 2A FF 7F", "1.2.16383"},
      {"1.2.16384", "06 04 2A 81 80 00", "1.2.16384"},
      // Large arcs, up to the largest 64-bit number; the first subidentifier in several octets.
      {"2.999.3", "06 03 88 37 03", "2.999.3"},
      {"1.2.18446744073709551615", "06 0B 2A 81 FF FF FF FF FF FF FF FF 7F", "1.2.18446744073709551615"},
      {"2.18446744073709551535", "06 0A 81 FF FF FF FF FF FF FF FF 7F", "2.18446744073709551535"},
  };
  for (const auto& c : cases) {
    const DERBytes der = derObjectIdentifier(c.text);
    EXPECT_EQ(der, hex(c.der)) << c.text;
    auto read = openSslObject(der);
    ASSERT_TRUE(read);
    char text[128];
    ASSERT_GT(OBJ_obj2txt(text, sizeof text, read.get(), 1), 0);
    EXPECT_STREQ(text, c.canonical);
  }
}

TEST(DER, ObjectIdentifierSkipsWhatIsNotANumber) {
  const DERBytes oneTwoFive = hex("06 02 2A 05");
  EXPECT_EQ(derObjectIdentifier("1.2.5"), oneTwoFive);
  for (const char* text : {"1..2.x.5", ".1.2.5.", "1.2.-5.5", "1.2.+.5", "1.2.3a.5", "1.2. 3.5", "1.2.--0.5",
                           "1.2.99999999999999999999.5", "1.2.18446744073709551616.5", "1.2.0x5.5"}) {
    EXPECT_EQ(derObjectIdentifier(text), oneTwoFive) << text;
  }
  // One "+" is allowed, and "-" before a zero.
  EXPECT_EQ(derObjectIdentifier("+1.+2.-0.005"), hex("06 03 2A 00 05"));
  EXPECT_EQ(derObjectIdentifier("-0.+3"), hex("06 01 03"));
  // The first two arcs are not limited to the ranges X.660 gives them.
  EXPECT_EQ(derObjectIdentifier("3.5"), hex("06 01 7D"));
  EXPECT_EQ(derObjectIdentifier("1.40"), hex("06 01 50"));
}

TEST(DER, ObjectIdentifierOutsideItsLimitsIsRefused) {
  for (const char* text : {"", "1", "1.", "a.b", "1.x", "..", "2.18446744073709551536", "461168601842738791.0",
                           "18446744073709551615.0"}) {
    EXPECT_THROW(derObjectIdentifier(text), std::invalid_argument) << text;
  }
  EXPECT_NO_THROW(derObjectIdentifier("461168601842738790.15"));  // 40 times it plus 15 is 2^64 - 1
}

TEST(DER, Sequences) {
  EXPECT_EQ(derConcatenate({}), hex("30 00"));
  EXPECT_EQ(derConcatenate({hex("02 01 00"), hex("05 00")}), hex("30 05 02 01 00 05 00"));
  // Elements are taken as they are, in order, nested too.
  const DERBytes algorithm =
      derConcatenate({derObjectIdentifier("1.2.840.10045.2.1"), derObjectIdentifier("1.2.840.10045.3.1.7")});
  EXPECT_EQ(algorithm, hex("30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07"));
  EXPECT_EQ(derConcatenate({algorithm, derInteger(std::int64_t{2})}),
            join(join(hex("30 18"), algorithm), hex("02 01 02")));
  // Contents of 128 octets take the long form.
  const DERBytes big = derTLV(0x04, DERBytes(126, 0xAB));
  ASSERT_EQ(big.size(), 128u);
  EXPECT_EQ(derConcatenate({big}), join(hex("30 81 80"), big));

  // OpenSSL reads the nested sequence as its two elements.
  const DERBytes der = derConcatenate({algorithm, derInteger(std::int64_t{2})});
  const unsigned char* p = der.data();
  ASN1_SEQUENCE_ANY* items = d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(der.size()));
  ASSERT_TRUE(items);
  EXPECT_EQ(p, der.data() + der.size());
  ASSERT_EQ(sk_ASN1_TYPE_num(items), 2);
  EXPECT_EQ(ASN1_TYPE_get(sk_ASN1_TYPE_value(items, 0)), V_ASN1_SEQUENCE);
  EXPECT_EQ(ASN1_TYPE_get(sk_ASN1_TYPE_value(items, 1)), V_ASN1_INTEGER);
  sk_ASN1_TYPE_pop_free(items, ASN1_TYPE_free);
}

TEST(DER, TimesAtTheYearBoundaries) {
  const struct {
    const char* moment;
    double fraction;
    std::uint8_t tag;
    const char* text;
  } cases[] = {
      {"2049-12-31T23:59:59Z", 0, 0x17, "491231235959Z"},
      {"2050-01-01T00:00:00Z", 0, 0x18, "20500101000000Z"},
      {"2024-05-01T12:00:59Z", 0.9, 0x17, "240501120059Z"},
      {"2000-02-29T08:09:10Z", 0, 0x17, "000229080910Z"},
      {"2001-01-01T00:00:00Z", 0, 0x17, "010101000000Z"},
      {"1970-01-01T00:00:00Z", 0, 0x17, "700101000000Z"},
      {"1950-01-01T00:00:00Z", 0, 0x17, "500101000000Z"},
      // Before 1950 two year digits would read as the next century: a GeneralizedTime instead.
      {"1949-12-31T23:59:59Z", 0, 0x18, "19491231235959Z"},
      {"2100-03-01T00:00:00Z", 0, 0x18, "21000301000000Z"},
      {"9999-12-31T23:59:59Z", 0.999, 0x18, "99991231235959Z"},
      {"0001-01-01T00:00:00Z", 0, 0x18, "00010101000000Z"},
  };
  for (const auto& c : cases) {
    const DERBytes der = derTime(at(c.moment) + c.fraction);
    const DERBytes text = ascii(c.text);
    EXPECT_EQ(der, join({c.tag, static_cast<std::uint8_t>(text.size())}, text)) << c.moment;
  }
  // Just before a second, the second it falls in: 2000-12-31T23:59:59.5.
  EXPECT_EQ(derTime(Date{-0.5}), join(hex("17 0D"), ascii("001231235959Z")));
  for (double bad :
       {std::nan(""), std::numeric_limits<double>::infinity(), at("9999-12-31T23:59:59Z").sinceReference + 1, -64e9}) {
    EXPECT_THROW(derTime(Date{bad}), std::invalid_argument) << bad;
  }
}

TEST(DER, TimesReadBackInOpenSsl) {
  for (const char* moment : {"2049-12-31T23:59:59Z", "2050-01-01T00:00:00Z", "1950-01-01T00:00:00Z",
                             "1949-12-31T23:59:59Z", "2024-02-29T13:14:15Z"}) {
    auto read = openSslTime(derTime(at(moment)));
    ASSERT_TRUE(read) << moment;
    EXPECT_EQ(ASN1_TIME_check(read.get()), 1) << moment;
    std::tm fields{};
    ASSERT_EQ(ASN1_TIME_to_tm(read.get(), &fields), 1);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    EXPECT_STREQ(text, moment);
  }
}

TEST(DER, TimesAgreeWithTheCalendarOverCenturies) {
  // Every 3 days and 7 hours and a few seconds from 1900 to 2200, against the ISO 8601 writer.
  for (double s = at("1900-01-01T00:00:00Z").sinceReference; s < at("2200-01-01T00:00:00Z").sinceReference;
       s += 3 * 86400 + 7 * 3600 + 13.25) {
    const std::string iso = iso8601Text(Date{s});  // yyyy-MM-ddTHH:mm:ssZ
    std::string digits;
    for (char c : iso) {
      if (c >= '0' && c <= '9') digits.push_back(c);
    }
    const int year = std::stoi(iso.substr(0, 4));
    const bool utc = year >= 1950 && year <= 2049;
    const DERBytes expected = derTLV(utc ? 0x17 : 0x18, ascii((utc ? digits.substr(2) : digits) + "Z"));
    ASSERT_EQ(derTime(Date{s}), expected) << iso;
  }
}

TEST(DER, TimeIgnoresTheMachinesZone) {
  const DERBytes utc = derTime(at("2049-12-31T23:59:59Z"));
  testing::EnvironmentGuard zone("TZ", "Pacific/Kiritimati");  // UTC+14: already 2050 there
  EXPECT_EQ(derTime(at("2049-12-31T23:59:59Z")), utc);
  zone.set("TZ", "America/Adak");
  EXPECT_EQ(derTime(at("2050-01-01T00:00:00Z")), join(hex("18 0F"), ascii("20500101000000Z")));
}

}  // namespace
}  // namespace corvane
