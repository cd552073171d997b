#pragma once
// A real HTTP/1.1 server on 127.0.0.1 (or on a listener the test made) for the relay tests, plain
// or TLS with a leaf of a test authority: it keeps every connection alive, reads each request whole (Content-Length
// bodies), notes its exact bytes and answers with what the test's handler gives.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "InspectorTestAuthority.hpp"
#include "corvane/filter/inspector/authority/InspectorCA.hpp"
#include "corvane/platform/Keychain.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane::testing {

class LoopbackHTTPServer {
 public:
  // The request's exact bytes to the answer's exact bytes; an empty answer closes the connection.
  using Handler = std::function<std::string(const std::string& request)>;

  explicit LoopbackHTTPServer(Handler handler, const TLSIdentity* identity = nullptr) : handler_(std::move(handler)) {
    useIdentity(identity);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "no listener on 127.0.0.1";
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  // The same server on a socket the test already listens on (in a network namespace of its own,
  // say); the server owns it from then on.
  LoopbackHTTPServer(Handler handler, const TLSIdentity* identity, FileDescriptor listener)
      : handler_(std::move(handler)) {
    useIdentity(identity);
    if (!listener) ADD_FAILURE() << "the server was given no listener";
    listener_ = listener.release();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~LoopbackHTTPServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : connections_) thread.join();
    for (const int fd : open_) ::close(fd);
    ::close(listener_);
    if (context_) SSL_CTX_free(context_);
  }

  std::uint16_t port() const { return port_; }
  // Ends each connection right after its first answer, as a server that stops in the middle.
  std::atomic<bool> closeAfterAnswer{false};
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int accepted() const { return accepted_; }
  // Waits (bounded) until `count` requests have arrived.
  bool waitForRequests(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_.size() >= count; });
  }

 private:
  void useIdentity(const TLSIdentity* identity) {
    // SSL_write on a socket the client already closed would end the whole test program with
    // SIGPIPE; the relays themselves send with MSG_NOSIGNAL.
    ::signal(SIGPIPE, SIG_IGN);
    if (!identity) return;
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, identity->certificate.native());
    SSL_CTX_use_PrivateKey(context_, identity->privateKey->native());
    SSL_CTX_set_alpn_select_cb(context_, selectHTTP11, nullptr);
  }

  static int selectHTTP11(SSL*, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
                          unsigned int inLength, void*) {
    static constexpr unsigned char http11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    unsigned char* chosen = nullptr;
    if (SSL_select_next_proto(&chosen, outLength, http11, sizeof http11, in, inLength) != OPENSSL_NPN_NEGOTIATED)
      return SSL_TLSEXT_ERR_ALERT_FATAL;
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
  }

  void acceptLoop() {
    for (;;) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0 || stopping_) {
        if (client >= 0) ::close(client);
        return;
      }
      ++accepted_;
      std::lock_guard lock(mutex_);
      open_.push_back(client);
      connections_.emplace_back([this, client] { serve(client); });
    }
  }

  void serve(int client) {
    SSL* tls = nullptr;
    if (context_) {
      tls = SSL_new(context_);
      SSL_set_fd(tls, client);
      if (SSL_accept(tls) != 1) {
        SSL_free(tls);
        return;
      }
    }
    auto receive = [&](char* buffer, int size) -> int {
      return tls ? SSL_read(tls, buffer, size)
                 : static_cast<int>(::recv(client, buffer, static_cast<std::size_t>(size), 0));
    };
    auto sendAll = [&](const std::string& bytes) {
      std::size_t sent = 0;
      while (sent < bytes.size()) {
        const int n = tls ? SSL_write(tls, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                          : static_cast<int>(::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
      }
    };
    std::string buffered;
    char chunk[65536];
    for (;;) {
      std::size_t headEnd;
      while ((headEnd = buffered.find("\r\n\r\n")) == std::string::npos) {
        const int n = receive(chunk, sizeof chunk);
        if (n <= 0) return finish(tls, client);
        buffered.append(chunk, static_cast<std::size_t>(n));
      }
      std::size_t length = 0;
      const std::string head = buffered.substr(0, headEnd);
      std::string lower = head;
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
      while (buffered.size() < headEnd + 4 + length) {
        const int n = receive(chunk, sizeof chunk);
        if (n <= 0) return finish(tls, client);
        buffered.append(chunk, static_cast<std::size_t>(n));
      }
      const std::string request = buffered.substr(0, headEnd + 4 + length);
      buffered.erase(0, request.size());
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      changed_.notify_all();
      const std::string answer = handler_(request);
      if (answer.empty()) return finish(tls, client);
      sendAll(answer);
      if (closeAfterAnswer) return finish(tls, client);
    }
  }

  void finish(SSL* tls, int client) {
    if (tls) {
      SSL_shutdown(tls);
      SSL_free(tls);
    }
    ::shutdown(client, SHUT_WR);
  }

  Handler handler_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> open_;
  std::vector<std::thread> connections_;
  std::vector<std::string> requests_;
};

}  // namespace corvane::testing
