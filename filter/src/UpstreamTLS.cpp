#include "corvane/filter/UpstreamTLS.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace corvane {
namespace {

std::string lastOpenSSLError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

std::expected<UpstreamTLSContext, std::string> UpstreamTLSContext::make(const UpstreamTLSSettings& settings) {
  std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context) return std::unexpected("no TLS context: " + lastOpenSSLError());
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  const int loaded = settings.caFile ? SSL_CTX_load_verify_locations(context.get(), settings.caFile->c_str(), nullptr)
                                     : SSL_CTX_set_default_verify_paths(context.get());
  if (loaded != 1) return std::unexpected("no trust store: " + lastOpenSSLError());
  // Only HTTP/1 is parsed; a server must not pick anything else.
  static constexpr unsigned char http11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
  if (SSL_CTX_set_alpn_protos(context.get(), http11, sizeof http11) != 0)
    return std::unexpected("no ALPN: " + lastOpenSSLError());
  return UpstreamTLSContext(std::move(context));
}

SSL* UpstreamTLSContext::newSession(const std::string& serverName) const {
  SSL* session = SSL_new(context_.get());
  if (!session) return nullptr;
  if (SSL_set_tlsext_host_name(session, serverName.c_str()) != 1 || SSL_set1_host(session, serverName.c_str()) != 1) {
    SSL_free(session);
    ERR_clear_error();
    return nullptr;
  }
  return session;
}

UpstreamFailure upstreamTLSFailure(long verifyResult) {
  using namespace upstreamTLSStatus;
  switch (verifyResult) {
    case X509_V_OK: return UpstreamFailure::tls(handshakeFailed);
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return UpstreamFailure::untrusted(hostNameMismatch);
    case X509_V_ERR_CERT_HAS_EXPIRED: return UpstreamFailure::untrusted(expired);
    case X509_V_ERR_CERT_NOT_YET_VALID: return UpstreamFailure::untrusted(notYetValid);
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT: return UpstreamFailure::untrusted(noRoot);
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return UpstreamFailure::untrusted(unknownRoot);
    default: return UpstreamFailure::untrusted(chainInvalid);
  }
}

}  // namespace corvane
