#pragma once
// A certificate authority of the test's own in a temp folder: the Inspector's, or one standing in
// for a public CA that signs a test server's certificate. Its root is also written as PEM, for
// clients and trust stores to read.

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane/filter/inspector/authority/CertificateError.hpp"
#include "corvane/filter/inspector/authority/InspectorCA.hpp"
#include "corvane/platform/Keychain.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/linux/FileKeychain.hpp"

namespace corvane::testing {

struct TestAuthority {
  TestAuthority(const std::filesystem::path& keychainFolder, const std::filesystem::path& folder,
                const std::string& machine)
      : keychain(std::make_shared<FileKeychain>(keychainFolder)),
        ca(InspectorCA::production(keychain, folder / "group", machine)) {
    std::filesystem::create_directories(folder);
    auto made = ca->ensureAuthority(Date::now());
    EXPECT_TRUE(made.has_value());
    if (!made) return;
    root = made->certificate;
    rootPEM = folder / "root.pem";
    std::optional<X509Certificate> certificate = X509Certificate::fromDER(root);
    FILE* file = std::fopen(rootPEM.c_str(), "w");
    PEM_write_X509(file, certificate->native());
    std::fclose(file);
  }
  // A stand-in public CA, everything in `folder`.
  explicit TestAuthority(const std::filesystem::path& folder)
      : TestAuthority(folder / "keychain", folder, "Test Server") {}

  std::expected<TLSIdentity, CertificateError> leaf(const std::string& host) {
    auto issued = ca->issueLeaf(host, Date::now());
    if (!issued) return std::unexpected(issued.error());
    auto identity = keychain->identity(*X509Certificate::fromDER(issued->certificate));
    if (!identity) return std::unexpected(CertificateError::keychain(identity.error()));
    return *identity;
  }
  // The leaf for a test server, which the test cannot go on without.
  TLSIdentity identity(const std::string& host) {
    auto made = leaf(host);
    if (!made) throw std::runtime_error("the test authority issued no leaf for " + host);
    return *made;
  }

  KeychainPtr keychain;
  std::unique_ptr<InspectorCA> ca;
  std::vector<std::uint8_t> root;
  std::filesystem::path rootPEM;
};

}  // namespace corvane::testing
