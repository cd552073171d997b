#pragma once
// Makes this computer trust the Inspector's root, so that programs accept the leaf certificates
// the Inspector presents. There is no per-user trust domain here, so two kinds of store are
// written: the system's (through corvane-inspector-trust, run with an administrator's rights,
// which reads the root from the filter's own record) and the user's NSS databases (Chromium's
// ~/.pki/nssdb and each Firefox profile), with certutil as the user. Blocking: the system asks for
// the administrator's password, so callers run it off the main thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/platform/PrivilegedCommand.hpp"

namespace corvane {

class CATrustInstaller {
 public:
  // The Security status of a dismissed authorisation, which the Inspector store words as
  // cancelled.
  static constexpr std::int32_t cancelledStatus = -60006;
  // The trust store could not be changed, for a reason its message gives.
  static constexpr std::int32_t storeFailedStatus = -1;
  // The nickname of the root in NSS databases.
  static constexpr const char* nickname = "Corvane Inspector";

  struct Failure {
    enum class Kind {
      keychain,            // the user's NSS database could not be written
      trust,               // the system's store: the password dialog, the program or the store
      invalidCertificate,  // the bytes are no DER certificate
    };
    Kind kind = Kind::trust;
    // certutil's exit status for keychain; cancelledStatus or storeFailedStatus for trust.
    std::int32_t status = 0;
    // The sentence of the program that failed, for the log and the detail of a message; not
    // compared.
    std::string message;

    bool operator==(const Failure& other) const { return kind == other.kind && status == other.status; }
  };

  // One store reached or missed, and why it was missed.
  struct Store {
    enum class Kind { system, nssDatabase, firefoxProfile };
    Kind kind = Kind::system;
    std::filesystem::path place;
    bool reached = false;
    std::string reason;  // empty when reached
  };
  struct Report {
    std::vector<Store> stores;
  };

  struct Places {
    // The program given to the privileged command, with "install" or "remove".
    std::string program = "/usr/libexec/corvane/corvane-inspector-trust";
    std::filesystem::path certutil = "/usr/bin/certutil";
    // The user's home: ~/.pki/nssdb and the Firefox profiles are under it.
    std::filesystem::path home;
    std::filesystem::path bundle = "/etc/ssl/certs/ca-certificates.crt";
  };
  // The installed places, with the home of the user running the application.
  static Places installedPlaces();

  CATrustInstaller(PrivilegedCommandPtr privileged, Places places);

  // The system store first; only once it holds exactly `der` (the filter's root, which the
  // program read itself) are the user's databases given it, so nothing the caller hands in is
  // trusted that the filter's record does not hold. A Firefox profile that cannot be written is
  // reported missed; the user's own database failing raises keychain.
  std::expected<Report, Failure> install(std::span<const std::uint8_t> der) const;
  // Takes every root of ours out of the system store and the user's databases, whichever root it
  // was (a reset of the Inspector's authority makes a new one).
  std::expected<Report, Failure> remove() const;
  // Whether the system's bundle holds `der`.
  bool isTrusted(std::span<const std::uint8_t> der) const;
  // Which stores hold `der` now, without changing any: the system's bundle, then each of the
  // user's databases (as certutil lists our nickname there); a store that does not hold it says
  // why. Runs certutil, so callers run it off the main thread.
  Report report(std::span<const std::uint8_t> der) const;

  // The user's NSS databases that exist or are to be made: ~/.pki/nssdb first, then each profile
  // of Firefox's profiles.ini (the packaged and the snap one) that has a certificate database.
  std::vector<Store> databases() const;

 private:
  static Failure noAdministrator();
  PrivilegedCommandPtr privileged_;
  Places places_;
};

// "keychain(5)", "trust(-60006)", "invalidCertificate": for the log.
std::string text(const CATrustInstaller::Failure& failure);

// What a user reads when trusting (or, `removing`, taking the trust away) failed: the store that
// refused and the reason its program gave.
std::string failureSentence(const CATrustInstaller::Failure& failure, bool removing);
// The stores a run that succeeded did not reach, each with why; none when it reached them all.
// The system's store reached with a browser missed is no finished trust.
std::optional<std::string> missedStoresSentence(const CATrustInstaller::Report& report, bool removing);

// The profile folders a Firefox profiles.ini names, in order, each once: relative paths (the
// default) are under `firefoxFolder`.
std::vector<std::filesystem::path> firefoxProfiles(std::string_view profilesIni,
                                                   const std::filesystem::path& firefoxFolder);

}  // namespace corvane
