#pragma once
// The system's trusted certificates as one PEM bundle (/etc/ssl/certs/ca-certificates.crt, which
// update-ca-certificates writes and OpenSSL, curl and GnuTLS read).

#include <cstdint>
#include <filesystem>
#include <span>

namespace corvane {

inline constexpr const char* systemCertificateBundle = "/etc/ssl/certs/ca-certificates.crt";

// Whether the bundle at `bundle` holds a certificate whose DER is exactly `der`. A missing or
// unreadable bundle holds nothing; reading stops at a block that does not parse.
bool certificateBundleHolds(const std::filesystem::path& bundle, std::span<const std::uint8_t> der);

}  // namespace corvane
