#pragma once
// The Inspector end-to-end benchmarks' servers: the addresses, ports and host names of their
// namespaces, the request and answer they exchange, and the keep-alive HTTP and TLS servers of the
// server namespace.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FilterDaemonTestSupport.hpp"
#include "FlowGateTestSupport.hpp"
#include "InspectorTestAuthority.hpp"
#include "RootCheck.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/linux/FlowStageTimes.hpp"
#include "corvane/platform/linux/OriginalDestination.hpp"
#include "corvane/platform/linux/RelayLoops.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/testsupport/NamespaceServer.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane::inspectorlab {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ThreadInNamespace;

inline constexpr const char* clientAddress = "10.232.0.1";
inline constexpr const char* serverAddress = "10.232.0.2";
inline constexpr const char* serverName = "secure.test";
inline constexpr std::uint16_t inspectedHTTP = 80, inspectedTLS = 443, directHTTP = 8080, directTLS = 8443;
// Hosts the Inspector has never seen, one per first-leaf iteration.
inline constexpr int newHosts = 40;
// The server's answer body, as small as a typical API reply.
inline const std::string answerBody = "0123456789abcdefghijklmnop";

inline std::string newHost(int index) { return "new" + std::to_string(index) + "." + serverName; }

inline void noDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Reads one HTTP/1 answer (headers and a body of Content-Length) through `read`; false when the
// stream ended or broke first.
template <class Read>
inline bool readAnswer(Read&& read, std::string& pending) {
  char buffer[16384];
  std::size_t headerEnd = std::string::npos;
  while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
    const long n = read(buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t length = 0;
  std::string lower = pending.substr(0, headerEnd);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (const std::size_t at = lower.find("content-length:"); at != std::string::npos) {
    length = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
  }
  while (pending.size() < headerEnd + 4 + length) {
    const long n = read(buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  pending.erase(0, headerEnd + 4 + length);
  return true;
}

// Reads one request's head (GET only, no body); false when the stream ended first.
template <class Read>
inline bool readRequest(Read&& read, std::string& pending) {
  char buffer[16384];
  std::size_t end = std::string::npos;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    const long n = read(buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  pending.erase(0, end + 4);
  return true;
}

inline std::string answerText() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(answerBody.size()) +
         "\r\n\r\n" + answerBody;
}

inline std::string requestText(const std::string& host) {
  return "GET /bench HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: bench\r\nAccept: */*\r\n\r\n";
}

// Keep-alive HTTP servers in the server namespace, plain on the HTTP ports and TLS on the others,
// one thread per connection. The TLS side picks its certificate by the name the client asks for.
class LabServers {
 public:
  LabServers(const std::string& ns, testing::TestAuthority& authority) {
    auto context = [&](const std::string& host) {
      const TLSIdentity identity = authority.identity(host);
      SSL_CTX* made = SSL_CTX_new(TLS_server_method());
      SSL_CTX_use_certificate(made, identity.certificate.native());
      SSL_CTX_use_PrivateKey(made, identity.privateKey->native());
      // Every connection a full handshake, as the client asks for none to be resumed.
      SSL_CTX_set_session_cache_mode(made, SSL_SESS_CACHE_OFF);
      SSL_CTX_set_options(made, SSL_OP_NO_TICKET);
      return made;
    };
    contexts_[serverName] = context(serverName);
    for (int i = 0; i < newHosts; ++i) contexts_[newHost(i)] = context(newHost(i));
    SSL_CTX_set_tlsext_servername_callback(contexts_[serverName], &LabServers::pickCertificate);
    SSL_CTX_set_tlsext_servername_arg(contexts_[serverName], this);
    for (const std::uint16_t port : {inspectedHTTP, directHTTP, inspectedTLS, directTLS}) {
      FileDescriptor listener = testing::listenerIn(ns, serverAddress, port, 1024);
      if (!listener) return;
      const bool tls = port == inspectedTLS || port == directTLS;
      acceptors_.emplace_back([this, fd = listener.get(), tls] { acceptLoop(fd, tls); });
      listeners_.push_back(std::move(listener));
    }
    ok_ = true;
  }
  ~LabServers() {
    stopping_ = true;
    for (const FileDescriptor& listener : listeners_) ::shutdown(listener.get(), SHUT_RDWR);
    for (std::thread& acceptor : acceptors_) acceptor.join();
    std::unique_lock lock(mutex_);
    // Connections end once their clients (and the proxy's upstream ends) have closed.
    ended_.wait_for(lock, 15s, [&] { return open_ == 0; });
    if (open_ == 0) {
      for (auto& [host, context] : contexts_) SSL_CTX_free(context);
    }
  }

  bool ok() const { return ok_; }

 private:
  static int pickCertificate(SSL* tls, int*, void* arg) {
    auto* self = static_cast<LabServers*>(arg);
    const char* name = SSL_get_servername(tls, TLSEXT_NAMETYPE_host_name);
    if (name == nullptr) return SSL_TLSEXT_ERR_OK;
    if (const auto found = self->contexts_.find(name); found != self->contexts_.end())
      SSL_set_SSL_CTX(tls, found->second);
    return SSL_TLSEXT_ERR_OK;
  }

  void acceptLoop(int listener, bool tls) {
    while (!stopping_) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      noDelay(client);
      {
        std::lock_guard lock(mutex_);
        ++open_;
      }
      std::thread([this, client, tls] {
        const timeval patience{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        if (tls) {
          SSL* session = SSL_new(contexts_.at(serverName));
          SSL_set_fd(session, client);
          if (SSL_accept(session) == 1) {
            serve([&](char* to,
                      std::size_t size) { return static_cast<long>(SSL_read(session, to, static_cast<int>(size))); },
                  [&](const std::string& bytes) {
                    return SSL_write(session, bytes.data(), static_cast<int>(bytes.size())) ==
                           static_cast<int>(bytes.size());
                  });
          }
          SSL_free(session);
        } else {
          serve([&](char* to, std::size_t size) { return static_cast<long>(::read(client, to, size)); },
                [&](const std::string& bytes) {
                  return ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
                });
        }
        ::close(client);
        std::lock_guard lock(mutex_);
        if (--open_ == 0) ended_.notify_all();
      }).detach();
    }
  }

  template <class Read, class Write>
  static void serve(Read&& read, Write&& write) {
    std::string pending;
    const std::string answer = answerText();
    while (readRequest(read, pending)) {
      if (!write(answer)) return;
    }
  }

  std::map<std::string, SSL_CTX*> contexts_;
  std::vector<FileDescriptor> listeners_;
  std::vector<std::thread> acceptors_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable ended_;
  int open_ = 0;
  bool ok_ = false;
};

}  // namespace corvane::inspectorlab
