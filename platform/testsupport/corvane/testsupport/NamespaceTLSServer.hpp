#pragma once
// A TLS server for tests at an address inside a network namespace: every connection is served on a
// thread of its own (reads give up after 10 s), and once its handshake is done the test's answer
// gets the connection; the server frees it afterwards.

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/testsupport/NamespaceServer.hpp"

namespace corvane::testing {

class NamespaceTLSServer {
 public:
  using Answer = std::function<void(SSL* tls)>;

  // A server context with the certificate and key of two PEM files; none when either does not load.
  static SSL_CTX* contextFromFiles(const std::filesystem::path& certificate, const std::filesystem::path& key) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context && (SSL_CTX_use_certificate_file(context, certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
                    SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1)) {
      SSL_CTX_free(context);
      return nullptr;
    }
    return context;
  }
  // A server context with a certificate and its key in memory.
  static SSL_CTX* contextFrom(X509* certificate, EVP_PKEY* key) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context && (SSL_CTX_use_certificate(context, certificate) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1)) {
      SSL_CTX_free(context);
      return nullptr;
    }
    return context;
  }

  // Takes `context` (none: the server never listens).
  NamespaceTLSServer(const std::string& ns, const char* address, std::uint16_t port, SSL_CTX* context, Answer answer)
      : context_(context), answer_(std::move(answer)) {
    if (!context_) return;
    listener_ = listenerIn(ns, address, port);
    if (listener_) acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~NamespaceTLSServer() {
    stopping_ = true;
    if (listener_) ::shutdown(listener_.get(), SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
    if (context_) SSL_CTX_free(context_);
  }
  NamespaceTLSServer(const NamespaceTLSServer&) = delete;
  NamespaceTLSServer& operator=(const NamespaceTLSServer&) = delete;

  bool ok() const { return acceptor_.joinable(); }

  // Reads until the end of a request's head; none when the connection ends first. What came after
  // the head stays in the text.
  static std::optional<std::string> readHead(SSL* tls) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = SSL_read(tls, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    return request;
  }

  static void write(SSL* tls, const std::string& bytes) {
    SSL_write(tls, bytes.data(), static_cast<int>(bytes.size()));
  }

 private:
  void acceptLoop() {
    while (!stopping_) {
      const int client = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      connections_.emplace_back([this, client] { serve(FileDescriptor(client)); });
    }
  }
  void serve(FileDescriptor client) {
    const timeval patience{10, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    SSL* tls = SSL_new(context_);
    SSL_set_fd(tls, client.get());
    if (SSL_accept(tls) == 1) answer_(tls);
    SSL_free(tls);
  }

  SSL_CTX* context_ = nullptr;
  Answer answer_;
  FileDescriptor listener_;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace corvane::testing
