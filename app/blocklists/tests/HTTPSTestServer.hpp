#pragma once
// A real HTTPS server on 127.0.0.1 for the feed's tests, with a certificate of a test authority
// that the openssl tool makes in the test's folder. Answers each path from a table.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace corvane::testing {

// A certificate authority and a leaf for 127.0.0.1, made by the openssl tool in the test's folder.
inline bool makeAuthority(const std::filesystem::path& dir) {
  const std::string d = dir.string();
  const std::string commands =
      "cd '" + d +
      "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -keyout ca.key -out ca.pem"
      " -days 2 -nodes -subj /CN=CorvaneTestCA >/dev/null 2>&1 &&"
      " openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -keyout leaf.key -out leaf.csr -nodes"
      " -subj /CN=127.0.0.1 >/dev/null 2>&1 && printf 'subjectAltName=IP:127.0.0.1\\n' > ext &&"
      " openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem -days 2 -extfile ext"
      " >/dev/null 2>&1";
  return std::system(commands.c_str()) == 0;
}

class HTTPSServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string extraHeaders;
    std::size_t endless = 0;  // when not 0: this many bytes again and again, with no length given
  };

  HTTPSServer(const std::filesystem::path& dir, std::map<std::string, Answer> answers) : answers_(std::move(answers)) {
    context_ = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(context_, (dir / "leaf.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, (dir / "leaf.key").c_str(), SSL_FILETYPE_PEM) != 1) {
      ADD_FAILURE() << "the test server's certificate could not be loaded";
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listener on 127.0.0.1";
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HTTPSServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(context_);
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      SSL* ssl = SSL_new(context_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) answer(ssl);
      SSL_shutdown(ssl);
      SSL_free(ssl);
      ::close(fd);
    }
  }
  void answer(SSL* ssl) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    const auto it = answers_.find(path);
    const Answer answer = it != answers_.end() ? it->second : Answer{404, "not here"};
    std::string head =
        "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\n" + answer.extraHeaders;
    if (answer.endless == 0) head += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    head += "\r\n";
    if (SSL_write(ssl, head.data(), static_cast<int>(head.size())) <= 0) return;
    if (answer.endless == 0) {
      SSL_write(ssl, answer.body.data(), static_cast<int>(answer.body.size()));
      return;
    }
    const std::string chunk(answer.endless, 'a');
    // Until the client gives up (or far past any limit the test sets).
    for (int i = 0; i < 100000 && !stopping_; ++i) {
      if (SSL_write(ssl, chunk.data(), static_cast<int>(chunk.size())) <= 0) return;
    }
  }

  std::map<std::string, Answer> answers_;
  SSL_CTX* context_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace corvane::testing
