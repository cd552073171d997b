#include "corvane/platform/X509Certificate.hpp"

#include <openssl/err.h>
#include <openssl/x509.h>

namespace corvane {

std::optional<X509Certificate> X509Certificate::fromDER(std::span<const std::uint8_t> der) {
  const unsigned char* cursor = der.data();
  X509* parsed = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  if (!parsed || cursor != der.data() + der.size()) {
    X509_free(parsed);
    ERR_clear_error();
    return std::nullopt;
  }
  X509Certificate certificate;
  certificate.certificate_ = std::shared_ptr<X509>(parsed, X509_free);
  certificate.der_.assign(der.begin(), der.end());
  return certificate;
}

std::optional<std::vector<std::uint8_t>> X509Certificate::publicKey() const {
  return p256PublicPoint(X509_get0_pubkey(certificate_.get()));
}

}  // namespace corvane
