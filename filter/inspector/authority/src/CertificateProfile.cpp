#include "corvane/filter/inspector/authority/CertificateProfile.hpp"

#include <arpa/inet.h>

#include "corvane/filter/inspector/authority/ValidatedHostName.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/helpers/SecureRandom.hpp"
#include "corvane/platform/helpers/Sha1.hpp"
#include "corvane/shared/records/HostnameNormalization.hpp"

namespace corvane {
namespace {

constexpr std::uint8_t booleanTag = 0x01;
constexpr std::uint8_t bitStringTag = 0x03;
constexpr std::uint8_t octetStringTag = 0x04;
constexpr std::uint8_t utf8StringTag = 0x0C;
constexpr std::uint8_t setTag = 0x31;
constexpr std::uint8_t versionTag = 0xA0;        // [0] EXPLICIT
constexpr std::uint8_t extensionsTag = 0xA3;     // [3] EXPLICIT
constexpr std::uint8_t keyIdentifierTag = 0x80;  // [0] IMPLICIT
constexpr std::uint8_t dnsNameTag = 0x82;        // [2] IMPLICIT
constexpr std::uint8_t ipAddressTag = 0x87;      // [7] IMPLICIT

constexpr double leafLifetime = 604800;  // 7 days
constexpr double leafMinimumLifetime = 86400;
constexpr double backdating = 3600;          // tolerates a client clock slightly behind ours
constexpr std::size_t commonNameLimit = 64;  // the X.520 upper bound of a common name

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

DERBytes tlv(std::uint8_t tag, std::span<const std::uint8_t> contents) { return derTLV(tag, contents); }

DERBytes bitString(std::span<const std::uint8_t> bits, std::uint8_t unusedBits = 0) {
  DERBytes contents;
  contents.reserve(bits.size() + 1);
  contents.push_back(unusedBits);
  contents.insert(contents.end(), bits.begin(), bits.end());
  return tlv(bitStringTag, contents);
}

DERBytes name(const DistinguishedName& dn) {
  std::vector<DERBytes> rdns;
  auto add = [&](const char* oid, const std::optional<std::string>& value) {
    if (!value) return;
    const DERBytes attribute = derConcatenate({derObjectIdentifier(oid), tlv(utf8StringTag, bytesOf(*value))});
    rdns.push_back(tlv(setTag, attribute));
  };
  add("2.5.4.10", dn.organization);
  add("2.5.4.11", dn.organizationalUnit);
  add("2.5.4.3", dn.commonName);
  return derConcatenate(rdns);
}

DERBytes extension(const char* oid, bool critical, const DERBytes& value) {
  std::vector<DERBytes> parts{derObjectIdentifier(oid)};
  if (critical) parts.push_back(DERBytes{booleanTag, 0x01, 0xFF});
  parts.push_back(tlv(octetStringTag, value));
  return derConcatenate(parts);
}

DERBytes ecdsaWithSHA256() { return derConcatenate({derObjectIdentifier("1.2.840.10045.4.3.2")}); }

DERBytes subjectPublicKeyInfo(std::span<const std::uint8_t> point) {
  return derConcatenate(
      {derConcatenate({derObjectIdentifier("1.2.840.10045.2.1"), derObjectIdentifier("1.2.840.10045.3.1.7")}),
       bitString(point)});
}

DERBytes extensions(const CertificateProfile& profile) {
  std::vector<DERBytes> list;
  if (profile.isCertificateAuthority) {
    const DERBytes yes{booleanTag, 0x01, 0xFF};
    list.push_back(extension("2.5.29.19", true, derConcatenate({yes, derInteger(std::int64_t{0})})));
    const std::uint8_t usage[] = {0x86};  // digitalSignature, keyCertSign, cRLSign
    list.push_back(extension("2.5.29.15", true, bitString(usage, 1)));
  } else {
    list.push_back(extension("2.5.29.19", true, derConcatenate({})));
    const std::uint8_t usage[] = {0x80};  // digitalSignature
    list.push_back(extension("2.5.29.15", true, bitString(usage, 7)));
    list.push_back(extension("2.5.29.37", false, derConcatenate({derObjectIdentifier("1.3.6.1.5.5.7.3.1")})));
    std::vector<DERBytes> names;
    for (const std::string& dns : profile.dnsNames) names.push_back(tlv(dnsNameTag, bytesOf(dns)));
    for (const std::vector<std::uint8_t>& ip : profile.ipAddresses) names.push_back(tlv(ipAddressTag, ip));
    list.push_back(extension("2.5.29.17", false, derConcatenate(names)));
  }
  const Sha1Digest subjectKey = sha1(profile.subjectPublicKey);
  list.push_back(extension("2.5.29.14", false, tlv(octetStringTag, subjectKey)));
  if (profile.authorityKeyIdentifier) {
    list.push_back(
        extension("2.5.29.35", false, derConcatenate({tlv(keyIdentifierTag, *profile.authorityKeyIdentifier)})));
  }
  return tlv(extensionsTag, derConcatenate(list));
}

// The 4 or 16 bytes of an address literal, brackets allowed around it; nothing for a name.
std::optional<std::vector<std::uint8_t>> addressBytes(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string text(host);
  std::uint8_t bytes[16];
  if (::inet_pton(AF_INET, text.c_str(), bytes) == 1) return std::vector<std::uint8_t>(bytes, bytes + 4);
  if (::inet_pton(AF_INET6, text.c_str(), bytes) == 1) return std::vector<std::uint8_t>(bytes, bytes + 16);
  return std::nullopt;
}

}  // namespace

std::optional<CertificateProfile> CertificateProfile::leaf(std::string_view host,
                                                           std::span<const std::uint8_t> publicKey,
                                                           const DistinguishedName& issuerSubject, Date issuerNotAfter,
                                                           std::span<const std::uint8_t> issuerPublicKey, Date now,
                                                           std::vector<std::uint8_t> serialNumber) {
  const std::string normalized = canonicalHost(host);
  if (normalized.empty()) return std::nullopt;
  Date end = now + leafLifetime;
  if (issuerNotAfter < end) end = issuerNotAfter;
  if (end - now < leafMinimumLifetime) return std::nullopt;

  CertificateProfile profile;
  if (std::optional<std::vector<std::uint8_t>> address = addressBytes(normalized)) {
    profile.ipAddresses.push_back(std::move(*address));
  } else {
    const std::optional<std::string> valid = validatedHostName(normalized);
    if (!valid || *valid != normalized) return std::nullopt;
    profile.dnsNames.push_back(normalized);
  }
  profile.serialNumber = std::move(serialNumber);
  profile.issuer = issuerSubject;
  profile.subject.organization = "Corvane Inspector";
  if (normalized.size() <= commonNameLimit) profile.subject.commonName = normalized;
  profile.notBefore = now - backdating;
  profile.notAfter = end;
  profile.isCertificateAuthority = false;
  profile.subjectPublicKey.assign(publicKey.begin(), publicKey.end());
  profile.authorityKeyIdentifier = keyIdentifier(issuerPublicKey);
  return profile;
}

DERBytes CertificateProfile::tbsCertificate() const {
  return derConcatenate({
      tlv(versionTag, derInteger(std::int64_t{2})),
      derInteger(std::span<const std::uint8_t>(serialNumber)),
      ecdsaWithSHA256(),
      name(issuer),
      derConcatenate({derTime(notBefore), derTime(notAfter)}),
      name(subject),
      subjectPublicKeyInfo(subjectPublicKey),
      extensions(*this),
  });
}

std::vector<std::uint8_t> randomSerialNumber() {
  std::vector<std::uint8_t> serial(16);
  secureRandomBytes(serial);
  serial[0] = static_cast<std::uint8_t>((serial[0] & 0x7E) | 0x01);
  return serial;
}

std::vector<std::uint8_t> keyIdentifier(std::span<const std::uint8_t> publicKey) {
  const Sha1Digest digest = sha1(publicKey);
  return {digest.begin(), digest.end()};
}

std::expected<DERBytes, CertificateError> signCertificate(const CertificateProfile& profile,
                                                          const CertificateSigner& signer) {
  const DERBytes tbs = profile.tbsCertificate();
  std::expected<std::vector<std::uint8_t>, CertificateError> signature = signer.sign(tbs);
  if (!signature) return std::unexpected(signature.error());
  DERBytes certificate = derConcatenate({tbs, ecdsaWithSHA256(), bitString(*signature)});
  if (!X509Certificate::fromDER(certificate)) return std::unexpected(CertificateError::encodingRejected());
  return certificate;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<DistinguishedName>::write(const DistinguishedName& name, DateForm) {
  Value out = Value::object();
  if (name.commonName) out["commonName"] = *name.commonName;
  if (name.organization) out["organization"] = *name.organization;
  if (name.organizationalUnit) out["organizationalUnit"] = *name.organizationalUnit;
  return out;
}

DistinguishedName Codec<DistinguishedName>::read(const Reader& reader, DateForm) {
  DistinguishedName name;
  name.commonName = reader.optionalString("commonName");
  name.organization = reader.optionalString("organization");
  name.organizationalUnit = reader.optionalString("organizationalUnit");
  return name;
}

}  // namespace corvane::json
