#pragma once
// A program's TLS client kept in memory, so a played flow can carry a real handshake on manual
// time, and the ClientHello a real client sends; the TLS, relay and daemon tests share them.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The program's side of a TLS session, over bytes the test carries: what it would send, what it
// received, and how its handshake ended.
class MemoryTLSClient {
 public:
  // Trusts only `trustPEM` (none: nothing, so every leaf is refused); offers `alpn`.
  MemoryTLSClient(const std::string& serverName, const std::vector<std::string>& alpn,
                  std::optional<std::filesystem::path> trustPEM)
      : context_(SSL_CTX_new(TLS_client_method())) {
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    if (trustPEM) SSL_CTX_load_verify_locations(context_, trustPEM->c_str(), nullptr);
    session_ = SSL_new(context_);
    SSL_set_tlsext_host_name(session_, serverName.c_str());
    SSL_set1_host(session_, serverName.c_str());
    if (!alpn.empty()) {
      std::vector<unsigned char> wire;
      for (const std::string& name : alpn) {
        wire.push_back(static_cast<unsigned char>(name.size()));
        wire.insert(wire.end(), name.begin(), name.end());
      }
      SSL_set_alpn_protos(session_, wire.data(), static_cast<unsigned>(wire.size()));
    }
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(session_, in, out);
    SSL_set_connect_state(session_);
    step();
  }
  ~MemoryTLSClient() {
    SSL_free(session_);
    SSL_CTX_free(context_);
  }
  MemoryTLSClient(const MemoryTLSClient&) = delete;
  MemoryTLSClient& operator=(const MemoryTLSClient&) = delete;

  // What the client sends next (its ClientHello first).
  Bytes output() {
    BIO* out = SSL_get_wbio(session_);
    Bytes bytes(BIO_ctrl_pending(out));
    if (!bytes.empty()) BIO_read(out, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
  }
  // Bytes from the server end.
  void input(const Bytes& bytes) {
    if (bytes.empty()) return;
    BIO_write(SSL_get_rbio(session_), bytes.data(), static_cast<int>(bytes.size()));
    step();
    if (connected_) drain();
  }
  void write(std::string_view text) { SSL_write(session_, text.data(), static_cast<int>(text.size())); }
  void closeNotify() { SSL_shutdown(session_); }

  bool connected() const { return connected_; }
  bool failed() const { return failed_; }
  std::string received() const { return received_; }
  // The certificate the server end presented.
  X509* peer() const { return SSL_get0_peer_certificate(session_); }
  std::string alpn() const {
    const unsigned char* name = nullptr;
    unsigned length = 0;
    SSL_get0_alpn_selected(session_, &name, &length);
    return std::string(reinterpret_cast<const char*>(name), length);
  }

 private:
  void step() {
    if (connected_ || failed_) return;
    ERR_clear_error();
    const int result = SSL_do_handshake(session_);
    if (result == 1) {
      connected_ = true;
      return;
    }
    const int reason = SSL_get_error(session_, result);
    if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) failed_ = true;
    ERR_clear_error();
  }
  void drain() {
    char buffer[16384];
    for (int n; (n = SSL_read(session_, buffer, sizeof buffer)) > 0;)
      received_.append(buffer, static_cast<std::size_t>(n));
    ERR_clear_error();
  }

  SSL_CTX* context_;
  SSL* session_;
  bool connected_ = false;
  bool failed_ = false;
  std::string received_;
};

// A ClientHello as a real client sends it for `serverName` (none: without the extension).
inline Bytes clientHello(const std::optional<std::string>& serverName, const std::vector<std::string>& alpn) {
  MemoryTLSClient client(serverName.value_or("placeholder.test"), alpn, std::nullopt);
  if (serverName) return client.output();
  // Without a name: a session that sends no server_name extension.
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL* session = SSL_new(context);
  if (!alpn.empty()) {
    std::vector<unsigned char> wire;
    for (const std::string& name : alpn) {
      wire.push_back(static_cast<unsigned char>(name.size()));
      wire.insert(wire.end(), name.begin(), name.end());
    }
    SSL_set_alpn_protos(session, wire.data(), static_cast<unsigned>(wire.size()));
  }
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  BIO_set_mem_eof_return(in, -1);
  SSL_set_bio(session, in, out);
  SSL_set_connect_state(session);
  SSL_do_handshake(session);
  Bytes bytes(BIO_ctrl_pending(out));
  BIO_read(out, bytes.data(), static_cast<int>(bytes.size()));
  SSL_free(session);
  SSL_CTX_free(context);
  ERR_clear_error();
  return bytes;
}

}  // namespace corvane::testing
