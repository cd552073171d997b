#include "corvane/filter/inspector/authority/CertificateError.hpp"

namespace corvane {

std::string text(const CertificateError& error) {
  using C = CertificateError::Case;
  switch (error.kind) {
    case C::keyGeneration: return "keyGeneration(" + std::to_string(error.status) + ")";
    case C::signingFailed: return "signingFailed(\"" + error.text + "\")";
    case C::keychain: return "keychain(" + std::to_string(error.status) + ")";
    case C::keyNotFound: return "keyNotFound";
    case C::publicKeyUnavailable: return "publicKeyUnavailable";
    case C::encodingRejected: return "encodingRejected";
    case C::authorityExpired: return "authorityExpired";
    case C::invalidHost: return "invalidHost";
  }
  return "keyNotFound";
}

}  // namespace corvane
