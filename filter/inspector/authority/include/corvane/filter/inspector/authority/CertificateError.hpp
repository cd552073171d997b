#pragma once
// The error of the Inspector's certificate work. It carries no sentence: where it is logged, its
// text is the case name with its payload in parentheses ("keychain(-25300)", "keyNotFound").

#include <cstdint>
#include <string>

namespace corvane {

struct CertificateError {
  enum class Case : std::uint8_t {
    keyGeneration,         // status: the keychain failed to make a key
    signingFailed,         // text: the signing call's description of its failure, or "unknown"
    keychain,              // status: a keychain query, deletion or identity lookup failed
    keyNotFound,           // no usable authority (no record, no key, or a key of another record)
    publicKeyUnavailable,  // a private key's public half could not be derived or exported
    encodingRejected,      // the certificate parser refused a certificate just built
    authorityExpired,      // the authority's validity has ended
    invalidHost,           // no leaf can be made for the host asked for
  };

  Case kind = Case::keyNotFound;
  std::int32_t status = 0;
  std::string text;

  static CertificateError keyGeneration(std::int32_t status) { return {Case::keyGeneration, status, {}}; }
  static CertificateError signingFailed(std::string text) { return {Case::signingFailed, 0, std::move(text)}; }
  static CertificateError keychain(std::int32_t status) { return {Case::keychain, status, {}}; }
  static CertificateError keyNotFound() { return {Case::keyNotFound, 0, {}}; }
  static CertificateError publicKeyUnavailable() { return {Case::publicKeyUnavailable, 0, {}}; }
  static CertificateError encodingRejected() { return {Case::encodingRejected, 0, {}}; }
  static CertificateError authorityExpired() { return {Case::authorityExpired, 0, {}}; }
  static CertificateError invalidHost() { return {Case::invalidHost, 0, {}}; }

  // Case and payload; the payload of a case that has none is never set.
  bool operator==(const CertificateError&) const = default;
};

// "keyGeneration(-50)", "signingFailed(\"unknown\")", "keyNotFound", ...
std::string text(const CertificateError& error);

}  // namespace corvane
