#pragma once
// A small HTTP/1.0 server on loopback for the download tests: it serves fixed bodies by path (with
// extra header lines, a redirect's Location for one), and can promise more bytes than it sends,
// to cut a download short, or stream without end, to run past a size limit. Given a certificate
// and its key it speaks HTTPS. TestAuthority makes both, signed by a test authority of the test's
// own. One connection at a time, each closed after its answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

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

  LoopbackHttpServer(const std::string& certificate = {}, const std::string& key = {},
                     std::map<std::string, Response> responses = {})
      : responses_(std::move(responses)) {
    if (!certificate.empty()) {
      // OpenSSL writes to the socket without MSG_NOSIGNAL: a client that hangs up mid-answer (as
      // one stopped by its progress does) would end the test process with SIGPIPE.
      ::signal(SIGPIPE, SIG_IGN);
      tls_ = SSL_CTX_new(TLS_server_method());
      if (SSL_CTX_use_certificate_chain_file(tls_, certificate.c_str()) != 1 ||
          SSL_CTX_use_PrivateKey_file(tls_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
        ADD_FAILURE() << "the test server's certificate could not be loaded";
      }
    }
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
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttpServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    if (tls_) SSL_CTX_free(tls_);
  }

  std::string url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }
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
  int requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
  }

 private:
  void serve() {
    while (!stopping_) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      SSL* ssl = nullptr;
      if (tls_) {
        ssl = SSL_new(tls_);
        SSL_set_fd(ssl, client);
        if (SSL_accept(ssl) != 1) {
          SSL_free(ssl);
          ::close(client);
          continue;
        }
      }
      auto receive = [&](char* into, std::size_t size) -> ssize_t {
        return ssl ? SSL_read(ssl, into, static_cast<int>(size)) : ::read(client, into, size);
      };
      auto sendAll = [&](const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
          const ssize_t n = ssl ? SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done))
                                : ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
          if (n <= 0) return false;
          done += static_cast<std::size_t>(n);
        }
        return true;
      };
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = receive(buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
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
      if (sendAll(head + response.body) && response.endless != 0) {
        const std::string chunk(response.endless, 'a');
        for (int i = 0; i < 100000 && !stopping_; ++i) {
          if (!sendAll(chunk)) break;
        }
      }
      if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
      }
      ::close(client);
    }
  }

  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Response> responses_;
  std::map<std::string, int> counts_;
  std::map<std::string, std::string> heads_;
  std::thread thread_;
};

}  // namespace corvane::testing
