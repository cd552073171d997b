// The relay's upstream TLS against a real local server presenting a leaf of its own test CA.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "InspectorTestAuthority.hpp"
#include "TempFolder.hpp"
#include "corvane/filter/inspector/authority/InspectorCA.hpp"
#include "corvane/filter/inspector/tls/UpstreamTLS.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

// Answers a request with "200 OK" and ends the connection, or lets a refused handshake end.
std::string okAndClose(const std::string&) { return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"; }

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

struct Outcome {
  bool connected = false;
  std::optional<UpstreamFailure> failure;
  std::string alpn;
  std::string response;
  // The key exchange group's NID.
  int group = 0;
};

Outcome handshake(const UpstreamTLSContext& context, const std::string& serverName, std::uint16_t port) {
  Outcome outcome;
  SSL* session = context.newSession(serverName);
  EXPECT_NE(session, nullptr);
  if (!session) return outcome;
  const int fd = connectTo(port);
  SSL_set_fd(session, fd);
  if (SSL_connect(session) == 1) {
    outcome.connected = true;
    const unsigned char* protocol = nullptr;
    unsigned int length = 0;
    SSL_get0_alpn_selected(session, &protocol, &length);
    outcome.alpn.assign(reinterpret_cast<const char*>(protocol), length);
    outcome.group = SSL_get_negotiated_group(session);
    const std::string request = "GET /items HTTP/1.1\r\nHost: " + serverName + "\r\n\r\n";
    SSL_write(session, request.data(), static_cast<int>(request.size()));
    char buffer[1024];
    for (int n; (n = SSL_read(session, buffer, sizeof buffer)) > 0;) outcome.response.append(buffer, n);
  } else {
    outcome.failure = upstreamTLSFailure(SSL_get_verify_result(session));
  }
  SSL_free(session);
  ::close(fd);
  return outcome;
}

class UpstreamTLS : public ::testing::Test {
 protected:
  corvane::testing::TempFolder folder;
  testing::TestAuthority serverCA{folder / "server-ca"};
  testing::TestAuthority otherCA{folder / "other-ca"};
};

TEST_F(UpstreamTLS, AServerOfTheTrustedStoreCompletesWithHTTP11) {
  const TLSIdentity identity = serverCA.identity("upstream.test");
  testing::LoopbackHttpServer server(okAndClose, &identity);
  server.closeAfterAnswer = true;
  auto context = UpstreamTLSContext::make({.caFile = serverCA.rootPEM});
  ASSERT_TRUE(context.has_value()) << context.error();
  const Outcome outcome = handshake(*context, "upstream.test", server.port());
  EXPECT_TRUE(outcome.connected);
  EXPECT_EQ(outcome.alpn, "http/1.1");
  EXPECT_EQ(outcome.response, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
}

TEST_F(UpstreamTLS, TheKeyShareIsACheapGroupTheServerTakesAndAnyOtherGroupStillServes) {
  struct Case {
    const char* serverGroups;
    int group;
  };
  // A server preferring P-384 takes the X25519 share it is offered; one without X25519 or P-256
  // asks for a group the client also offers.
  const std::vector<Case> cases = {
      {"P-384:P-521:P-256:X25519", NID_X25519},
      {"P-256:P-384", NID_X9_62_prime256v1},
      {"P-384", NID_secp384r1},
  };
  for (const Case& c : cases) {
    const TLSIdentity identity = serverCA.identity("upstream.test");
    testing::LoopbackHttpServer server(okAndClose, &identity);
    server.closeAfterAnswer = true;
    ASSERT_TRUE(server.useGroups(c.serverGroups)) << "groups refused: " << c.serverGroups;
    auto context = UpstreamTLSContext::make({.caFile = serverCA.rootPEM});
    ASSERT_TRUE(context.has_value()) << context.error();
    const Outcome outcome = handshake(*context, "upstream.test", server.port());
    EXPECT_TRUE(outcome.connected) << c.serverGroups;
    EXPECT_EQ(outcome.group, c.group) << c.serverGroups;
    EXPECT_EQ(outcome.response, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << c.serverGroups;
  }
}

TEST_F(UpstreamTLS, UntrustedOrMisnamedServersFailWithTheirTexts) {
  struct Case {
    std::string name;
    std::string leafHost;
    std::string askedName;
    bool trustServerCA;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"unknown authority", "upstream.test", "upstream.test", false, "upstream certificate not trusted (-9812)"},
      {"another host's leaf", "other.test", "upstream.test", true, "upstream certificate not trusted (-9843)"},
  };
  for (const Case& c : cases) {
    const TLSIdentity identity = serverCA.identity(c.leafHost);
    testing::LoopbackHttpServer server(okAndClose, &identity);
    server.closeAfterAnswer = true;
    auto context = UpstreamTLSContext::make({.caFile = c.trustServerCA ? serverCA.rootPEM : otherCA.rootPEM});
    ASSERT_TRUE(context.has_value()) << context.error();
    const Outcome outcome = handshake(*context, c.askedName, server.port());
    EXPECT_FALSE(outcome.connected) << c.name;
    ASSERT_TRUE(outcome.failure.has_value()) << c.name;
    EXPECT_EQ(upstreamFailureText(*outcome.failure), c.text) << c.name;
    EXPECT_EQ(outcome.failure->kind, UpstreamFailure::Case::untrusted) << c.name;
    EXPECT_TRUE(server.requests().empty()) << c.name;
  }
}

TEST(UpstreamTLSFailure, VerificationResultsAreClassed) {
  EXPECT_EQ(upstreamTLSFailure(X509_V_OK), UpstreamFailure::tls(-9824));
  EXPECT_EQ(upstreamTLSFailure(X509_V_ERR_CERT_HAS_EXPIRED), UpstreamFailure::untrusted(-9814));
  EXPECT_EQ(upstreamTLSFailure(X509_V_ERR_CERT_NOT_YET_VALID), UpstreamFailure::untrusted(-9815));
  EXPECT_EQ(upstreamTLSFailure(X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT), UpstreamFailure::untrusted(-9813));
  EXPECT_EQ(upstreamTLSFailure(X509_V_ERR_CERT_SIGNATURE_FAILURE), UpstreamFailure::untrusted(-9807));
  // Every certificate failure is one the pinning classification counts as a trust failure.
  for (long result :
       {X509_V_ERR_HOSTNAME_MISMATCH, X509_V_ERR_CERT_HAS_EXPIRED, X509_V_ERR_CERT_NOT_YET_VALID,
        X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, X509_V_ERR_CERT_REVOKED})
    EXPECT_TRUE(isCertificateTrustFailure(upstreamTLSFailure(result).status)) << result;
}

TEST(UpstreamTLSContextTest, AMissingCAFileIsRefused) {
  corvane::testing::TempFolder folder;
  auto context = UpstreamTLSContext::make({.caFile = folder / "absent.pem"});
  ASSERT_FALSE(context.has_value());
  EXPECT_TRUE(context.error().starts_with("no trust store: ")) << context.error();
}

}  // namespace
}  // namespace corvane
