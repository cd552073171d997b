#pragma once
// The Inspector's certificates as plain records, written byte for byte as DER X.509 version 3
// certificates and signed with ECDSA P-256 and SHA-256: the self-signed root and the per-host
// leaves it signs.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/filter/inspector/authority/CertificateError.hpp"
#include "corvane/filter/inspector/authority/CertificateSigner.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/shared/records/DER.hpp"

namespace corvane {

// A certificate name; each present attribute becomes its own relative distinguished name, in the
// order organization, organizationalUnit, commonName.
struct DistinguishedName {
  std::optional<std::string> commonName;
  std::optional<std::string> organization;
  std::optional<std::string> organizationalUnit;

  bool operator==(const DistinguishedName&) const = default;
};

struct CertificateProfile {
  // Big-endian, as generated (randomSerialNumber).
  std::vector<std::uint8_t> serialNumber;
  DistinguishedName issuer;
  DistinguishedName subject;
  Date notBefore;
  Date notAfter;
  // The authority's extensions (basic constraints with a path length of 0, certificate and CRL
  // signing) or a TLS server leaf's.
  bool isCertificateAuthority = false;
  // Alternative names of a leaf; the authority writes none.
  std::vector<std::string> dnsNames;
  // 4 or 16 bytes each.
  std::vector<std::vector<std::uint8_t>> ipAddresses;
  // The 65-byte uncompressed P-256 point.
  std::vector<std::uint8_t> subjectPublicKey;
  // SHA-1 of the signing authority's public key; absent for the self-signed root.
  std::optional<std::vector<std::uint8_t>> authorityKeyIdentifier;

  // The leaf for `host`, valid from an hour before `now` to 7 days after it or the issuer's end,
  // whichever comes first. Nothing for an empty or malformed host, or when less than a day of
  // validity would be left.
  static std::optional<CertificateProfile> leaf(std::string_view host, std::span<const std::uint8_t> publicKey,
                                                const DistinguishedName& issuerSubject, Date issuerNotAfter,
                                                std::span<const std::uint8_t> issuerPublicKey, Date now,
                                                std::vector<std::uint8_t> serialNumber);

  DERBytes tbsCertificate() const;

  bool operator==(const CertificateProfile&) const = default;
};

// 16 secure random bytes whose first byte is forced odd and below 0x80, so the INTEGER is always
// exactly 16 positive content bytes.
std::vector<std::uint8_t> randomSerialNumber();

// The key identifier of a public key: SHA-1 over its 65 bytes.
std::vector<std::uint8_t> keyIdentifier(std::span<const std::uint8_t> publicKey);

// The signed DER certificate; signingFailed, or encodingRejected when the certificate parser
// refuses what was built.
std::expected<DERBytes, CertificateError> signCertificate(const CertificateProfile& profile,
                                                          const CertificateSigner& signer);

}  // namespace corvane

// Absent attributes are left out, never written as null; a missing key reads as absent.
template <>
struct corvane::json::Codec<corvane::DistinguishedName> {
  static Value write(const DistinguishedName& name, DateForm form);
  static DistinguishedName read(const Reader& reader, DateForm form);
};
