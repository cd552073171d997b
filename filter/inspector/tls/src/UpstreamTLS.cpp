#include "corvane/filter/inspector/tls/UpstreamTLS.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <ctime>
#include <mutex>
#include <unordered_map>

#include "corvane/filter/inspector/tls/KeyExchangeGroups.hpp"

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

// The last session of each server, by server name and port: a new connection to the same server
// resumes it and skips the certificate exchange. Only a session of a handshake that verified the
// server's chain and name is kept, and it is only offered for that same name, so a resumed
// connection carries the verification its first one passed. Bounded; the least recently stored
// entry goes first.
class UpstreamTLSContext::Sessions {
 public:
  explicit Sessions(std::size_t capacity) : capacity_(capacity) {}
  ~Sessions() {
    for (auto& [key, entry] : entries_) SSL_SESSION_free(entry.session);
  }
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;

  // Takes over `session`.
  void keep(const std::string& key, SSL_SESSION* session) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
      SSL_SESSION_free(found->second.session);
      found->second = Entry{session, ++tick_};
      return;
    }
    if (entries_.size() >= capacity_) {
      auto oldest = entries_.begin();
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->second.stored < oldest->second.stored) oldest = it;
      }
      SSL_SESSION_free(oldest->second.session);
      entries_.erase(oldest);
    }
    entries_.emplace(key, Entry{session, ++tick_});
  }

  // A session to offer, owned by the caller; a TLS 1.3 one leaves the table (its ticket is for
  // one use), an expired one is dropped.
  SSL_SESSION* offer(const std::string& key) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return nullptr;
    SSL_SESSION* session = found->second.session;
    const long age = static_cast<long>(std::time(nullptr)) - static_cast<long>(SSL_SESSION_get_time(session));
    if (!SSL_SESSION_is_resumable(session) || age < 0 || age >= static_cast<long>(SSL_SESSION_get_timeout(session))) {
      SSL_SESSION_free(session);
      entries_.erase(found);
      return nullptr;
    }
    if (SSL_SESSION_get_protocol_version(session) >= TLS1_3_VERSION) {
      entries_.erase(found);
      return session;
    }
    SSL_SESSION_up_ref(session);
    return session;
  }

  std::size_t count() const {
    std::lock_guard guard(lock_);
    return entries_.size();
  }

 private:
  struct Entry {
    SSL_SESSION* session;
    std::uint64_t stored;
  };
  mutable std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  std::uint64_t tick_ = 0;
  std::size_t capacity_;
};

namespace {

// What a client session needs to keep what it gets: the table (held, so it outlives the context
// it came from while the session lives) and the server's key.
struct Resumption {
  std::shared_ptr<UpstreamTLSContext::Sessions> sessions;
  std::string key;
};

void freeResumption(void*, void* data, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<Resumption*>(data); }

int resumptionIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freeResumption);
  return index;
}

// OpenSSL's new-session callback: 1 keeps the reference it hands over.
int keepSession(SSL* ssl, SSL_SESSION* session) {
  const auto* resumption = static_cast<Resumption*>(SSL_get_ex_data(ssl, resumptionIndex()));
  if (!resumption) return 0;
  // Never a session whose server was not verified, whatever happens to set the verify mode.
  if (SSL_get_verify_mode(ssl) == SSL_VERIFY_NONE || SSL_get_verify_result(ssl) != X509_V_OK) return 0;
  resumption->sessions->keep(resumption->key, session);
  return 1;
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
  // The client's first group is the one its key share is made for, and the one nearly every server
  // takes: a cheap one, when the configuration allows it.
  preferCheapGroups(context.get(), offeredGroups(context.get()));
  // Sessions are kept by this context's own table, keyed by server, never by OpenSSL's.
  SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(context.get(), keepSession);
  if (resumptionIndex() < 0) return std::unexpected("no session table: " + lastOpenSSLError());
  return UpstreamTLSContext(std::move(context), std::make_shared<Sessions>(resumableServers));
}

SSL* UpstreamTLSContext::newSession(const std::string& serverName, std::uint16_t port) const {
  SSL* session = newSession(serverName);
  if (!session) return nullptr;
  std::string key = serverName + ":" + std::to_string(port);
  if (SSL_SESSION* previous = sessions_->offer(key)) {
    SSL_set_session(session, previous);
    SSL_SESSION_free(previous);
  }
  auto* resumption = new Resumption{sessions_, std::move(key)};
  if (SSL_set_ex_data(session, resumptionIndex(), resumption) != 1) {
    delete resumption;
    ERR_clear_error();
  }
  return session;
}

std::size_t UpstreamTLSContext::resumableCount() const { return sessions_->count(); }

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
