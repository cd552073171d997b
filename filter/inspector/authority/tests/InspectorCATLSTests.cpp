// The authority's certificates as real TLS clients see them: OpenSSL's verifier and curl against
// a local server presenting an issued leaf.

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdlib>

#include "TempFolder.hpp"
#include "corvane/filter/inspector/authority/InspectorCA.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/linux/FileKeychain.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

std::optional<std::filesystem::path> program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

void writePEM(const std::filesystem::path& path, const std::vector<std::uint8_t>& der) {
  std::optional<X509Certificate> certificate = X509Certificate::fromDER(der);
  ASSERT_TRUE(certificate.has_value());
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  PEM_write_X509(file, certificate->native());
  std::fclose(file);
}

class IssuedCertificates : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = ca->ensureAuthority(Date::now());
    ASSERT_TRUE(made.has_value()) << made.error().text();
    writePEM(folder / "root.pem", made->certificate);
  }

  SubprocessResult run(const std::filesystem::path& tool, const std::vector<std::string>& arguments) {
    auto result = Subprocess::run(tool, arguments, {.timeLimit = std::chrono::milliseconds(20000)});
    EXPECT_TRUE(result.has_value());
    return result.value_or(SubprocessResult{.exitStatus = -1});
  }

  corvane::testing::TempFolder folder;
  KeychainPtr keychain = std::make_shared<FileKeychain>(folder / "keychain");
  std::unique_ptr<InspectorCA> ca = InspectorCA::production(keychain, folder / "group", "Test computer");
};

TEST_F(IssuedCertificates, OpenSSLVerifiesLeavesAgainstTheRoot) {
  const std::optional<std::filesystem::path> openssl = program("openssl");
  if (!openssl) GTEST_SKIP() << "needs the openssl command (scripts/bootstrap installs it)";
  auto named = ca->issueLeaf("Inspector.Test.", Date::now());
  auto address = ca->issueLeaf("127.0.0.1", Date::now());
  ASSERT_TRUE(named.has_value() && address.has_value());
  writePEM(folder / "named.pem", named->certificate);
  writePEM(folder / "address.pem", address->certificate);

  const std::string root = (folder / "root.pem").string();
  SubprocessResult ok = run(*openssl, {"verify", "-CAfile", root, "-purpose", "sslserver", "-verify_hostname",
                                       "inspector.test", (folder / "named.pem").string()});
  EXPECT_TRUE(ok.succeeded()) << ok.output << ok.errorOutput;
  EXPECT_NE(ok.output.find(": OK"), std::string::npos) << ok.output;
  SubprocessResult ip = run(*openssl, {"verify", "-CAfile", root, "-purpose", "sslserver", "-verify_ip", "127.0.0.1",
                                       (folder / "address.pem").string()});
  EXPECT_TRUE(ip.succeeded()) << ip.output << ip.errorOutput;
  // The leaf is for its host only, and the root itself may not serve TLS.
  SubprocessResult wrongHost =
      run(*openssl, {"verify", "-CAfile", root, "-verify_hostname", "other.test", (folder / "named.pem").string()});
  EXPECT_FALSE(wrongHost.succeeded());
}

TEST_F(IssuedCertificates, CurlCompletesTLSWithAnIssuedLeaf) {
  const std::optional<std::filesystem::path> curl = program("curl");
  if (!curl) GTEST_SKIP() << "needs the curl command (scripts/bootstrap installs it)";
  auto leaf = ca->issueLeaf("inspector.test", Date::now());
  ASSERT_TRUE(leaf.has_value());
  std::optional<X509Certificate> certificate = X509Certificate::fromDER(leaf->certificate);
  ASSERT_TRUE(certificate.has_value());
  auto identity = keychain->identity(*certificate);
  ASSERT_TRUE(identity.has_value());
  // Each connection is answered once and ended; a refused handshake ends its own.
  corvane::testing::LoopbackHttpServer server(
      [](const std::string&) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: close\r\n\r\ninspected");
      },
      &*identity);
  server.closeAfterAnswer = true;
  const std::string port = std::to_string(server.port());
  const std::string url = "https://inspector.test:" + port + "/";
  const std::string resolve = "inspector.test:" + port + ":127.0.0.1";

  SubprocessResult trusted = run(*curl, {"--silent", "--show-error", "--max-time", "15", "--noproxy", "*", "--cacert",
                                         (folder / "root.pem").string(), "--resolve", resolve, url});
  EXPECT_TRUE(trusted.succeeded()) << trusted.errorOutput;
  EXPECT_EQ(trusted.output, "inspected");

  // Trusting another root instead, curl refuses the leaf (60: the peer's certificate is not trusted).
  corvane::testing::TempFolder other;
  auto otherCA = InspectorCA::production(std::make_shared<FileKeychain>(other / "keychain"), other / "group", "Other");
  auto otherRoot = otherCA->ensureAuthority(Date::now());
  ASSERT_TRUE(otherRoot.has_value());
  writePEM(other / "root.pem", otherRoot->certificate);
  SubprocessResult untrusted = run(*curl, {"--silent", "--max-time", "15", "--noproxy", "*", "--cacert",
                                           (other / "root.pem").string(), "--resolve", resolve, url});
  EXPECT_EQ(untrusted.exitStatus, 60);
}

}  // namespace
}  // namespace corvane
