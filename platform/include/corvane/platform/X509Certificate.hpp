#pragma once
// A certificate as the system's certificate parser (OpenSSL) reads it from DER, and the TLS
// identity made of a certificate and its private key.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "corvane/platform/P256PrivateKey.hpp"

typedef struct x509_st X509;

namespace corvane {

class X509Certificate {
 public:
  // Parses exactly `der`: bytes the parser refuses, or bytes left over after the certificate,
  // give nothing.
  static std::optional<X509Certificate> fromDER(std::span<const std::uint8_t> der);

  // The subject's P-256 public key as a 65-byte uncompressed point; nothing for another key type.
  std::optional<std::vector<std::uint8_t>> publicKey() const;
  const std::vector<std::uint8_t>& der() const { return der_; }
  // For the TLS layer; shared by every copy.
  X509* native() const { return certificate_.get(); }

 private:
  std::shared_ptr<X509> certificate_;
  std::vector<std::uint8_t> der_;
};

// What a TLS listener presents: a certificate and the private key that matches it.
struct TLSIdentity {
  X509Certificate certificate;
  P256PrivateKeyPtr privateKey;
};

}  // namespace corvane
