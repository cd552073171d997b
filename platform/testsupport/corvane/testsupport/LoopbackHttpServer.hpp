#pragma once
// The one HTTP server of the tests, on 127.0.0.1 (or on a listener the test made, in a network
// namespace of its own, say), each connection on a thread of its own, plain or HTTPS. It answers
// in one of two ways:
// - fixed answers by path, for the download tests: fixed bodies (with extra header lines, a
//   redirect's Location for one), which can promise more bytes than are sent, to cut a download
//   short, or stream without end, to run past a size limit; HTTP/1.0, each connection closed
//   after its answer; HTTPS from a certificate chain file and its key (TestAuthority makes both);
// - a handler's answers, for the relay tests: it keeps every connection alive, reads each request
//   whole (Content-Length bodies), notes its exact bytes and writes the exact bytes the handler
//   gives; HTTPS with a TLS identity (a leaf of a test authority), speaking http/1.1 by ALPN.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane::testing {

class LoopbackHttpServer {
 public:
  struct Response {
    std::string body;
    int status = 200;
    // Content-Length says the body is this much longer than what is sent.
    std::size_t promisedExtra = 0;
    // More header lines, each ending in CRLF ("Location: https://...\r\n").
    std::string headers;
    // Sent as the ETag; a request whose If-None-Match holds it is answered 304 without a body.
    std::string etag;
    // When not 0: after the body, this many bytes again and again with no length given, until the
    // client hangs up (or far past any limit a test sets).
    std::size_t endless = 0;
  };

  // The request's exact bytes to the answer's exact bytes; an empty answer closes the connection.
  using Handler = std::function<std::string(const std::string& request)>;

  // Fixed answers by path; HTTPS when given a certificate chain file and its key file.
  LoopbackHttpServer(const std::string& certificate = {}, const std::string& key = {},
                     std::map<std::string, Response> responses = {})
      : responses_(std::move(responses)) {
    ignoreBrokenPipes();
    if (!certificate.empty()) {
      context_ = SSL_CTX_new(TLS_server_method());
      if (SSL_CTX_use_certificate_chain_file(context_, certificate.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        ADD_FAILURE() << "the test server's certificate could not be loaded";
      }
    }
    listenOnLoopback();
  }

  // The handler's answers; HTTPS with `identity` when given.
  explicit LoopbackHttpServer(Handler handler, const TLSIdentity* identity = nullptr) : handler_(std::move(handler)) {
    ignoreBrokenPipes();
    useIdentity(identity);
    listenOnLoopback();
  }

  // The handler's answers on a socket the test already listens on; the server owns it from then on.
  LoopbackHttpServer(Handler handler, const TLSIdentity* identity, FileDescriptor listener)
      : handler_(std::move(handler)) {
    ignoreBrokenPipes();
    useIdentity(identity);
    if (!listener) ADD_FAILURE() << "the server was given no listener";
    listener_ = listener.release();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~LoopbackHttpServer() {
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

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }

  // The key exchange groups the HTTPS server takes, in its order; false when OpenSSL refuses them.
  bool useGroups(const char* groups) { return context_ && SSL_CTX_set1_groups_list(context_, groups) == 1; }
  std::string url(const std::string& path) const {
    return std::string(context_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Fixed answers: the answer for `path` from now on.
  void set(const std::string& path, Response response) {
    std::lock_guard lock(mutex_);
    responses_[path] = std::move(response);
  }
  // The head of the last request for `path` (request line and headers), empty when none came.
  std::string lastRequest(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = heads_.find(path);
    return found == heads_.end() ? std::string() : found->second;
  }
  // How many requests came for `path`.
  int requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
  }

  // Every request's exact bytes, in the order they came.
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
  // A handler's connection ends right after its first answer, as a server that stops in the middle.
  std::atomic<bool> closeAfterAnswer{false};

 private:
  // One connection's way of writing; false once the peer is gone.
  using Send = std::function<bool(const std::string& bytes)>;

  static void ignoreBrokenPipes() {
    // OpenSSL writes to the socket without MSG_NOSIGNAL: a client that hangs up mid-answer would
    // end the whole test program with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
  }

  void useIdentity(const TLSIdentity* identity) {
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

  void listenOnLoopback() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listener on 127.0.0.1";
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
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
    const Send send = [&](const std::string& bytes) {
      std::size_t sent = 0;
      while (sent < bytes.size()) {
        const int n = tls ? SSL_write(tls, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                          : static_cast<int>(::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
      }
      return true;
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
      std::string lower = buffered.substr(0, headEnd);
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
      const bool goesOn = handler_ ? answerWithHandler(request, send) : answerByPath(request, send);
      if (!goesOn) return finish(tls, client);
    }
  }

  bool answerWithHandler(const std::string& request, const Send& send) {
    const std::string answer = handler_(request);
    if (answer.empty()) return false;
    send(answer);
    return !closeAfterAnswer;
  }

  // The fixed answer for the request's path, after which the connection closes.
  bool answerByPath(const std::string& request, const Send& send) {
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    Response response{"", 404, 0};
    {
      std::lock_guard lock(mutex_);
      ++counts_[path];
      heads_[path] = request.substr(0, request.find("\r\n\r\n"));
      if (auto found = responses_.find(path); found != responses_.end()) response = found->second;
    }
    if (!response.etag.empty()) {
      response.headers += "ETag: " + response.etag + "\r\n";
      if (request.find("\r\nIf-None-Match: " + response.etag + "\r\n") != std::string::npos) {
        response.status = 304;
        response.body.clear();
      }
    }
    const std::string length =
        response.endless != 0
            ? std::string()
            : "Content-Length: " + std::to_string(response.body.size() + response.promisedExtra) + "\r\n";
    const std::string head = "HTTP/1.0 " + std::to_string(response.status) + " X\r\n" + length + response.headers +
                             "Connection: close\r\n\r\n";
    if (send(head + response.body) && response.endless != 0) {
      const std::string chunk(response.endless, 'a');
      for (int i = 0; i < 100000 && !stopping_; ++i) {
        if (!send(chunk)) break;
      }
    }
    return false;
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
  std::map<std::string, Response> responses_;
  std::map<std::string, int> counts_;
  std::map<std::string, std::string> heads_;
};

}  // namespace corvane::testing
