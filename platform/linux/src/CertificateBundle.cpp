#include "corvane/platform/linux/CertificateBundle.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

namespace corvane {

bool certificateBundleHolds(const std::filesystem::path& bundle, std::span<const std::uint8_t> der) {
  if (der.empty()) return false;
  std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(bundle.c_str(), "r"), &BIO_free);
  if (!file) {
    ERR_clear_error();
    return false;
  }
  bool found = false;
  while (!found) {
    std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr),
                                                            &X509_free);
    if (!certificate) break;
    unsigned char* bytes = nullptr;
    const int length = i2d_X509(certificate.get(), &bytes);
    if (length > 0) {
      found = static_cast<std::size_t>(length) == der.size() && std::equal(der.begin(), der.end(), bytes);
    }
    OPENSSL_free(bytes);
  }
  ERR_clear_error();
  return found;
}

}  // namespace corvane
