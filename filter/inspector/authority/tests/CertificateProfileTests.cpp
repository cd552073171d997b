#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CertificateTestSupport.hpp"
#include "corvane/filter/inspector/authority/CertificateProfile.hpp"
#include "corvane/filter/inspector/authority/InspectorCA.hpp"
#include "corvane/filter/inspector/authority/ValidatedHostName.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/helpers/Sha1.hpp"

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(std::string_view text) {
  Bytes out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits.push_back(c);
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

Bytes derOfPEM(const std::string& name) {
  const std::string pem = testing::readDataFile(name);
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  Bytes out(der, der + (length > 0 ? length : 0));
  OPENSSL_free(der);
  X509_free(certificate);
  return out;
}

// The signature of a DER certificate: the BIT STRING after the TBS and the algorithm.
Bytes signatureOf(const Bytes& certificate, const Bytes& tbs) {
  const Bytes algorithm = hex("30 0A 06 08 2A 86 48 CE 3D 04 03 02");
  auto at = std::search(certificate.begin(), certificate.end(), tbs.begin(), tbs.end());
  EXPECT_NE(at, certificate.end());
  auto rest = at + static_cast<std::ptrdiff_t>(tbs.size() + algorithm.size());
  // 03 len 00 then the DER ECDSA-Sig-Value.
  return Bytes(rest + 3, certificate.end());
}

const Date fixedNow = Date::fromUnix(1767225600.75);  // 2026-01-01T00:00:00.75Z
const Bytes rootSerial = hex("5A112233445566778899AABBCCDDEEF1");
const Bytes leafSerial = hex("2BF0E1D2C3B4A5968778695A4B3C2D1F");

TEST(CertificateProfile, RootIsByteExactForFixedKeyAndTime) {
  const auto root = testing::fixedSigner("inspector-root-key.pem");
  const Bytes golden = derOfPEM("inspector-root.pem");
  const CertificateProfile profile = InspectorCA::rootProfile("Test Mac", root->publicKey(), fixedNow, rootSerial);
  const Bytes tbs = profile.tbsCertificate();
  const testing::ReplayingSigner replay(root->publicKey(), tbs, signatureOf(golden, tbs));
  auto certificate = signCertificate(profile, replay);
  ASSERT_TRUE(certificate.has_value());
  EXPECT_EQ(*certificate, golden);

  // The fixed pieces, as the standard's encodings write them.
  for (const char* piece : {
           "A0 03 02 01 02",                          // version 3
           "02 10 5A112233445566778899AABBCCDDEEF1",  // serial, 16 bytes as given
           "30 0A 06 08 2A 86 48 CE 3D 04 03 02",     // ecdsa-with-SHA256
           "17 0D 3235313233313233303030305A",        // 251231230000Z, whole seconds
           "17 0D 3237303130313030303030305A",        // 270101000000Z
           "30 59 30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07 03 42 00 04",
           "30 12 06 03 55 1D 13 01 01 FF 04 08 30 06 01 01 FF 02 01 00",  // CA, path length 0
           "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 01 86",              // certificate and CRL signing
           "31 1A 30 18 06 03 55 04 0A 0C 11",
           "06 03 55 04 0B 0C 15",
           "06 03 55 04 03 0C 1E",
       }) {
    EXPECT_TRUE(contains(golden, hex(piece))) << piece;
  }
  Bytes subjectKey = hex("30 1D 06 03 55 1D 0E 04 16 04 14");
  const Sha1Digest digest = sha1(root->publicKey());
  subjectKey.insert(subjectKey.end(), digest.begin(), digest.end());
  EXPECT_TRUE(contains(golden, subjectKey));
  // No leaf extensions and no authority key identifier on the root.
  EXPECT_FALSE(contains(golden, hex("06 03 55 1D 11")));
  EXPECT_FALSE(contains(golden, hex("06 03 55 1D 25")));
  EXPECT_FALSE(contains(golden, hex("06 03 55 1D 23")));
}

TEST(CertificateProfile, LeafIsByteExactForFixedKeysAndTime) {
  const auto root = testing::fixedSigner("inspector-root-key.pem");
  const auto leafKey = testing::fixedSigner("inspector-leaf-key.pem");
  const Bytes golden = derOfPEM("inspector-leaf.pem");
  const CertificateProfile rootProfile = InspectorCA::rootProfile("Test Mac", root->publicKey(), fixedNow, rootSerial);
  std::optional<CertificateProfile> profile =
      CertificateProfile::leaf("Inspector.Test.", leafKey->publicKey(), rootProfile.subject, rootProfile.notAfter,
                               root->publicKey(), fixedNow, leafSerial);
  ASSERT_TRUE(profile.has_value());
  const Bytes tbs = profile->tbsCertificate();
  const testing::ReplayingSigner replay(root->publicKey(), tbs, signatureOf(golden, tbs));
  auto certificate = signCertificate(*profile, replay);
  ASSERT_TRUE(certificate.has_value());
  EXPECT_EQ(*certificate, golden);

  for (const char* piece : {
           "30 0C 06 03 55 1D 13 01 01 FF 04 02 30 00",
           "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 07 80",
           "30 13 06 03 55 1D 25 04 0C 30 0A 06 08 2B 06 01 05 05 07 03 01",
           "30 19 06 03 55 1D 11 04 12 30 10 82 0E 696E73706563746F722E74657374",  // dNSName inspector.test
           "17 0D 3236303130383030303030305A",                                     // 7 days after now
           // The subject: organization, then commonName; no organisational unit.
           "30 35 31 1A 30 18 06 03 55 04 0A 0C 11 436F7276616E6520496E73706563746F72"
           "31 17 30 15 06 03 55 04 03 0C 0E 696E73706563746F722E74657374 30 59",
       }) {
    EXPECT_TRUE(contains(golden, hex(piece))) << piece;
  }
  Bytes authorityKey = hex("30 1F 06 03 55 1D 23 04 18 30 16 80 14");
  const Sha1Digest digest = sha1(root->publicKey());
  authorityKey.insert(authorityKey.end(), digest.begin(), digest.end());
  EXPECT_TRUE(contains(golden, authorityKey));
}

TEST(CertificateProfile, RealSignatureVerifiesAndIsWrappedAsTheStandardSays) {
  const auto root = testing::fixedSigner("inspector-root-key.pem");
  const CertificateProfile profile =
      InspectorCA::rootProfile("Test Mac", root->publicKey(), fixedNow, randomSerialNumber());
  auto der = signCertificate(profile, *root);
  ASSERT_TRUE(der.has_value());
  std::optional<X509Certificate> parsed = X509Certificate::fromDER(*der);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(X509_verify(parsed->native(), X509_get0_pubkey(parsed->native())), 1);
  const Bytes tbs = profile.tbsCertificate();
  const Bytes signature = signatureOf(*der, tbs);
  ASSERT_FALSE(signature.empty());
  EXPECT_EQ(signature.front(), 0x30);
  const std::size_t bitString = 4 + tbs.size() + 12;  // 30 82 hi lo, then TBS and algorithm
  ASSERT_GT(der->size(), bitString + 3);
  EXPECT_EQ((*der)[bitString], 0x03);
  EXPECT_EQ((*der)[bitString + 2], 0x00);
  EXPECT_EQ((*der)[bitString + 3], 0x30);
}

TEST(CertificateProfile, FailedSigningIsReported) {
  const auto root = testing::fixedSigner("inspector-root-key.pem");
  const testing::ReplayingSigner refusing(root->publicKey(), {}, {});
  const CertificateProfile profile = InspectorCA::rootProfile("Test Mac", root->publicKey(), fixedNow, rootSerial);
  EXPECT_EQ(signCertificate(profile, refusing).error(),
            CertificateError::signingFailed("not the content the signature was made for"));
}

TEST(CertificateProfile, SerialNumbersArePositiveAndSixteenBytes) {
  for (int i = 0; i < 200; ++i) {
    const Bytes serial = randomSerialNumber();
    ASSERT_EQ(serial.size(), 16u);
    EXPECT_EQ(serial[0] & 0x01, 0x01);
    EXPECT_LT(serial[0], 0x80);
    const DERBytes integer = derInteger(std::span<const std::uint8_t>(serial));
    EXPECT_EQ(integer.size(), 18u);
    EXPECT_EQ(integer[1], 0x10);
  }
}

TEST(CertificateProfile, NamesKeepTheirFixedOrder) {
  CertificateProfile profile = InspectorCA::rootProfile("M", Bytes(65, 4), fixedNow, rootSerial);
  profile.subject = DistinguishedName{"cn", "org", "unit"};
  const Bytes tbs = profile.tbsCertificate();
  EXPECT_TRUE(contains(tbs, hex("31 0C 30 0A 06 03 55 04 0A 0C 03 6F7267  31 0D 30 0B 06 03 55 04 0B 0C 04 756E6974"
                                "31 0B 30 09 06 03 55 04 03 0C 02 636E")));
  profile.subject = DistinguishedName{};
  // issuer names, then the validity, then the empty subject name.
  EXPECT_TRUE(contains(profile.tbsCertificate(), hex("5A 30 00 30 59")));
}

TEST(CertificateProfile, ValidityTimesSwitchFormIn2050) {
  CertificateProfile profile = InspectorCA::rootProfile("M", Bytes(65, 4), fixedNow, rootSerial);
  profile.notAfter = Date::fromUnix(2524607999);  // 2049-12-31T23:59:59Z
  EXPECT_TRUE(contains(profile.tbsCertificate(), hex("17 0D 3439313233313233353935395A")));
  profile.notAfter = Date::fromUnix(2524608000);  // 2050-01-01T00:00:00Z
  EXPECT_TRUE(contains(profile.tbsCertificate(), hex("18 0F 32303530303130313030303030305A")));
}

struct LeafCase {
  std::string host;
  bool made;
  std::optional<std::string> commonName;
  std::vector<std::string> dnsNames;
  std::vector<Bytes> ipAddresses;
};

TEST(CertificateProfile, LeafProfileRule) {
  const std::string longName = std::string(60, 'a') + ".test";  // 65 characters
  const LeafCase cases[] = {
      {"Shop.Example.COM.", true, "shop.example.com", {"shop.example.com"}, {}},
      {"  api.test\n", true, "api.test", {"api.test"}, {}},
      {"under_score-ok.test", true, "under_score-ok.test", {"under_score-ok.test"}, {}},
      {longName, true, std::nullopt, {longName}, {}},
      {"127.0.0.1", true, "127.0.0.1", {}, {hex("7F000001")}},
      {"[::1]", true, "[::1]", {}, {hex("00000000000000000000000000000001")}},
      {"::1", true, "::1", {}, {hex("00000000000000000000000000000001")}},
      {"", false, {}, {}, {}},
      {" . ", false, {}, {}, {}},
      {"shop test", false, {}, {}, {}},
      {std::string(64, 'a') + ".test", false, {}, {}, {}},
      {"caf\xC3\xA9.test", false, {}, {}, {}},
      {"a..b", false, {}, {}, {}},
      {"*.example.com", false, {}, {}, {}},
      {"[shop.test]", false, {}, {}, {}},
  };
  const Bytes key(65, 4);
  const Bytes issuerKey(65, 7);
  const DistinguishedName issuer{"Corvane Inspector CA, M", "Corvane Inspector", "Local debugging proxy"};
  for (const LeafCase& c : cases) {
    auto profile =
        CertificateProfile::leaf(c.host, key, issuer, fixedNow + 365 * 86400.0, issuerKey, fixedNow, leafSerial);
    ASSERT_EQ(profile.has_value(), c.made) << c.host;
    if (!profile) continue;
    EXPECT_EQ(profile->subject.commonName, c.commonName) << c.host;
    EXPECT_EQ(profile->subject.organization, "Corvane Inspector");
    EXPECT_FALSE(profile->subject.organizationalUnit.has_value());
    EXPECT_EQ(profile->issuer, issuer);
    EXPECT_EQ(profile->dnsNames, c.dnsNames) << c.host;
    EXPECT_EQ(profile->ipAddresses, c.ipAddresses) << c.host;
    EXPECT_FALSE(profile->isCertificateAuthority);
    EXPECT_EQ(profile->authorityKeyIdentifier, keyIdentifier(issuerKey));
    EXPECT_EQ(profile->serialNumber, leafSerial);
    EXPECT_EQ(profile->notBefore, fixedNow - 3600);
  }
}

TEST(CertificateProfile, LeafEndsWithinItsIssuer) {
  const Bytes key(65, 4);
  const DistinguishedName issuer{"CA", std::nullopt, std::nullopt};
  auto endFor = [&](double issuerDaysLeft) -> std::optional<Date> {
    auto profile = CertificateProfile::leaf("shop.test", key, issuer, fixedNow + issuerDaysLeft * 86400, key, fixedNow,
                                            leafSerial);
    if (!profile) return std::nullopt;
    return profile->notAfter;
  };
  EXPECT_EQ(endFor(10), fixedNow + 7 * 86400.0);
  EXPECT_EQ(endFor(3), fixedNow + 3 * 86400.0);
  EXPECT_EQ(endFor(1), fixedNow + 86400.0);
  EXPECT_EQ(endFor(0.5), std::nullopt);
}

TEST(ValidatedHostName, Table) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Shop.Test.", "shop.test"},
      {"shop.test", "shop.test"},
      {"_dmarc.x-y.test", "_dmarc.x-y.test"},
      {".", std::nullopt},
      {"", std::nullopt},
      {"shop.test..", std::nullopt},
      {".shop.test", std::nullopt},
      {"sh op.test", std::nullopt},
      {std::string(63, 'a'), std::string(63, 'a')},
      {std::string(64, 'a'), std::nullopt},
      {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd'),
       std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd')},
      {std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(62, 'd'),
       std::nullopt},
      {"caf\xC3\xA9.test", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(validatedHostName(name), expected) << name;
}

TEST(CertificateError, TextsAreCaseNamesWithPayloads) {
  EXPECT_EQ(text(CertificateError::keychain(-25300)), "keychain(-25300)");
  EXPECT_EQ(text(CertificateError::keyGeneration(-50)), "keyGeneration(-50)");
  EXPECT_EQ(text(CertificateError::signingFailed("unknown")), "signingFailed(\"unknown\")");
  EXPECT_EQ(text(CertificateError::keyNotFound()), "keyNotFound");
  EXPECT_EQ(text(CertificateError::invalidHost()), "invalidHost");
}

}  // namespace
}  // namespace corvane
