#include "corvane/app/inspector/data/CATrustInstaller.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/CertificateBundle.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr auto certutilTimeLimit = std::chrono::seconds(30);
// certutil deletes one certificate of a nickname at a time; more than this many of ours is
// something else's doing.
constexpr int maxCopies = 16;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string lastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (const std::size_t line = text.rfind('\n'); line != std::string::npos) text = text.substr(line + 1);
  return text;
}

CATrustInstaller::Failure trustFailure(const PrivilegedCommandError& error) {
  if (error.kind == PrivilegedCommandError::Kind::cancelled) {
    return {CATrustInstaller::Failure::Kind::trust, CATrustInstaller::cancelledStatus, error.message};
  }
  return {CATrustInstaller::Failure::Kind::trust, CATrustInstaller::storeFailedStatus, error.message};
}

struct CertutilResult {
  bool ran = false;
  int status = 0;
  std::string message;
  bool succeeded() const { return ran && status == 0; }
};

CertutilResult certutil(const fs::path& program, const std::vector<std::string>& arguments,
                        std::optional<std::string> input = std::nullopt) {
  SubprocessOptions options;
  options.timeLimit = certutilTimeLimit;
  options.input = std::move(input);
  const auto result = Subprocess::run(program, arguments, options);
  if (!result) return {false, 0, result.error().message};
  return {true, result->exitStatus, lastLine(result->errorOutput.empty() ? result->output : result->errorOutput)};
}

std::string database(const fs::path& folder) { return "sql:" + folder.string(); }

bool holdsOurs(const fs::path& program, const fs::path& folder) {
  return certutil(program, {"-L", "-d", database(folder), "-n", CATrustInstaller::nickname}).succeeded();
}

// The certificate our nickname names in one database, as DER; none when it names none.
std::optional<std::string> heldCertificate(const fs::path& program, const fs::path& folder) {
  SubprocessOptions options;
  options.timeLimit = certutilTimeLimit;
  const auto result =
      Subprocess::run(program, {"-L", "-d", database(folder), "-n", CATrustInstaller::nickname, "-r"}, options);
  if (!result || result->exitStatus != 0 || result->output.empty()) return std::nullopt;
  return result->output;
}

// Every certificate of our nickname out of one database.
CertutilResult removeOurs(const fs::path& program, const fs::path& folder) {
  for (int copy = 0; copy < maxCopies && holdsOurs(program, folder); ++copy) {
    CertutilResult removed = certutil(program, {"-D", "-d", database(folder), "-n", CATrustInstaller::nickname});
    if (!removed.succeeded()) return removed;
  }
  return {true, 0, {}};
}

CertutilResult addOurs(const fs::path& program, const fs::path& folder, std::span<const std::uint8_t> der) {
  // An older root of ours (before a reset) goes first, so the nickname names this one only.
  if (CertutilResult removed = removeOurs(program, folder); !removed.succeeded()) return removed;
  return certutil(program, {"-A", "-d", database(folder), "-n", CATrustInstaller::nickname, "-t", "C,,"},
                  std::string(der.begin(), der.end()));
}

std::string reasonOf(const CertutilResult& result) {
  if (!result.ran) return result.message;
  return "certutil ended with status " + std::to_string(result.status) +
         (result.message.empty() ? std::string(".") : ": " + result.message);
}

// ~/.pki/nssdb, made with an empty password when missing, as Chromium makes it.
CertutilResult ensureUserDatabase(const fs::path& program, const fs::path& folder) {
  if (fs::exists(folder / "cert9.db")) return {true, 0, {}};
  if (auto made = createDirectories(folder, 0700); !made) return {false, 0, made.error().message};
  return certutil(program, {"-N", "-d", database(folder), "--empty-password"});
}

}  // namespace

CATrustInstaller::Places CATrustInstaller::installedPlaces() {
  Places places;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    places.home = home;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    places.home = entry->pw_dir;
  }
  return places;
}

CATrustInstaller::CATrustInstaller(PrivilegedCommandPtr privileged, Places places)
    : privileged_(std::move(privileged)), places_(std::move(places)) {}

std::vector<CATrustInstaller::Store> CATrustInstaller::databases() const {
  std::vector<Store> stores;
  if (places_.home.empty()) return stores;
  stores.push_back({Store::Kind::nssDatabase, places_.home / ".pki/nssdb", false, {}});
  for (const fs::path& folder :
       {places_.home / ".mozilla/firefox", places_.home / "snap/firefox/common/.mozilla/firefox"}) {
    std::expected<std::string, FileError> ini = readFile(folder / "profiles.ini");
    if (!ini) continue;
    for (const fs::path& profile : firefoxProfiles(*ini, folder)) {
      stores.push_back({Store::Kind::firefoxProfile, profile, false, {}});
    }
  }
  return stores;
}

// Without a way to run a command as an administrator the system store cannot be changed.
CATrustInstaller::Failure CATrustInstaller::noAdministrator() {
  return Failure{Failure::Kind::trust, storeFailedStatus, "No administrator's command is available here."};
}

std::expected<CATrustInstaller::Report, CATrustInstaller::Failure> CATrustInstaller::install(
    std::span<const std::uint8_t> der) const {
  if (!X509Certificate::fromDER(der)) return std::unexpected(Failure{Failure::Kind::invalidCertificate, 0, {}});
  if (!privileged_) return std::unexpected(noAdministrator());
  if (auto ran = privileged_->run({places_.program, "install"}); !ran)
    return std::unexpected(trustFailure(ran.error()));
  if (!isTrusted(der)) {
    // The filter's root is not the one asked for (it was made anew meanwhile): the user's
    // databases get nothing the system store does not hold.
    return std::unexpected(Failure{Failure::Kind::trust, storeFailedStatus,
                                   "The system now trusts a different Inspector certificate than the one asked for."});
  }
  Report report;
  report.stores.push_back({Store::Kind::system, places_.bundle, true, {}});
  const bool haveCertutil = ::access(places_.certutil.c_str(), X_OK) == 0;
  for (Store store : databases()) {
    if (!haveCertutil) {
      store.reason = "certutil is not installed (package libnss3-tools).";
    } else if (store.kind == Store::Kind::firefoxProfile && !fs::exists(store.place / "cert9.db")) {
      store.reason = "The profile has no certificate database yet; start Firefox with it once.";
    } else {
      CertutilResult made = store.kind == Store::Kind::nssDatabase ? ensureUserDatabase(places_.certutil, store.place)
                                                                   : CertutilResult{true, 0, {}};
      CertutilResult added = made.succeeded() ? addOurs(places_.certutil, store.place, der) : made;
      if (added.succeeded()) {
        store.reached = true;
      } else {
        store.reason = reasonOf(added);
        if (store.kind == Store::Kind::nssDatabase) {
          return std::unexpected(Failure{Failure::Kind::keychain, added.ran ? added.status : storeFailedStatus,
                                         store.place.string() + ": " + store.reason});
        }
      }
    }
    report.stores.push_back(std::move(store));
  }
  return report;
}

std::expected<CATrustInstaller::Report, CATrustInstaller::Failure> CATrustInstaller::remove() const {
  if (!privileged_) return std::unexpected(noAdministrator());
  if (auto ran = privileged_->run({places_.program, "remove"}); !ran) return std::unexpected(trustFailure(ran.error()));
  Report report;
  report.stores.push_back({Store::Kind::system, places_.bundle, true, {}});
  const bool haveCertutil = ::access(places_.certutil.c_str(), X_OK) == 0;
  for (Store store : databases()) {
    if (!fs::exists(store.place / "cert9.db")) {
      // Nothing of ours can be in a database that is not there.
      store.reached = true;
    } else if (!haveCertutil) {
      store.reason = "certutil is not installed (package libnss3-tools).";
    } else if (CertutilResult removed = removeOurs(places_.certutil, store.place); removed.succeeded()) {
      store.reached = true;
    } else {
      store.reason = reasonOf(removed);
      if (store.kind == Store::Kind::nssDatabase) {
        return std::unexpected(Failure{Failure::Kind::keychain, removed.ran ? removed.status : storeFailedStatus,
                                       store.place.string() + ": " + store.reason});
      }
    }
    report.stores.push_back(std::move(store));
  }
  return report;
}

bool CATrustInstaller::isTrusted(std::span<const std::uint8_t> der) const {
  return certificateBundleHolds(places_.bundle, der);
}

CATrustInstaller::Report CATrustInstaller::report(std::span<const std::uint8_t> der) const {
  Report report;
  const bool system = isTrusted(der);
  report.stores.push_back(
      {Store::Kind::system, places_.bundle, system, system ? std::string() : "It does not hold the certificate."});
  const bool haveCertutil = ::access(places_.certutil.c_str(), X_OK) == 0;
  for (Store store : databases()) {
    if (!haveCertutil) {
      store.reason = "certutil is not installed (package libnss3-tools).";
    } else if (!fs::exists(store.place / "cert9.db")) {
      store.reason = store.kind == Store::Kind::firefoxProfile
                         ? "The profile has no certificate database yet; start Firefox with it once."
                         : "The database has not been made yet.";
    } else {
      const std::optional<std::string> held = heldCertificate(places_.certutil, store.place);
      if (!held) {
        store.reason = "It does not hold the certificate.";
      } else if (!std::ranges::equal(*held, der,
                                     [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        store.reason = "It holds an older Inspector certificate, not this one.";
      } else {
        store.reached = true;
      }
    }
    report.stores.push_back(std::move(store));
  }
  return report;
}

std::string text(const CATrustInstaller::Failure& failure) {
  switch (failure.kind) {
    case CATrustInstaller::Failure::Kind::keychain: return "keychain(" + std::to_string(failure.status) + ")";
    case CATrustInstaller::Failure::Kind::trust: return "trust(" + std::to_string(failure.status) + ")";
    case CATrustInstaller::Failure::Kind::invalidCertificate: return "invalidCertificate";
  }
  return "invalidCertificate";
}

namespace {

// The reason as a clause: its own full stop dropped, so the sentence ends once.
std::string clause(std::string reason) {
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n')) reason.pop_back();
  return reason;
}

std::string storeName(const CATrustInstaller::Store& store) {
  switch (store.kind) {
    case CATrustInstaller::Store::Kind::system: return "the system's store";
    case CATrustInstaller::Store::Kind::nssDatabase:
      return "your browsers' certificate database (" + store.place.string() + ")";
    case CATrustInstaller::Store::Kind::firefoxProfile: return "the Firefox profile " + store.place.filename().string();
  }
  return store.place.string();
}

}  // namespace

std::string failureSentence(const CATrustInstaller::Failure& failure, bool removing) {
  const std::string reason = clause(failure.message);
  switch (failure.kind) {
    case CATrustInstaller::Failure::Kind::invalidCertificate:
      return "The filter's Inspector certificate is not a valid certificate.";
    case CATrustInstaller::Failure::Kind::keychain:
      return std::string(removing ? "The trust could not be removed from your browsers' certificate database"
                                  : "The certificate could not be added to your browsers' certificate database") +
             (reason.empty() ? std::string(".") : ": " + reason + ".");
    case CATrustInstaller::Failure::Kind::trust: break;
  }
  return std::string(removing ? "The system refused to remove the trust"
                              : "The system refused to trust the certificate") +
         (reason.empty() ? std::string(": its certificate store could not be changed.") : ": " + reason + ".");
}

std::optional<std::string> missedStoresSentence(const CATrustInstaller::Report& report, bool removing) {
  std::string missed;
  for (const CATrustInstaller::Store& store : report.stores) {
    if (store.reached) continue;
    if (!missed.empty()) missed += "; ";
    missed += storeName(store) + ": " + clause(store.reason);
  }
  if (missed.empty()) return std::nullopt;
  return std::string(removing ? "Removed from the system's store, but not from "
                              : "Trusted by the system, but not yet by ") +
         missed + ".";
}

std::vector<fs::path> firefoxProfiles(std::string_view profilesIni, const fs::path& firefoxFolder) {
  std::vector<fs::path> profiles;
  bool inProfile = false;
  std::optional<std::string> path;
  bool relative = true;
  const auto finish = [&] {
    if (inProfile && path && !path->empty()) {
      fs::path folder = relative ? firefoxFolder / *path : fs::path(*path);
      folder = folder.lexically_normal();
      if (std::find(profiles.begin(), profiles.end(), folder) == profiles.end()) profiles.push_back(folder);
    }
    path.reset();
    relative = true;
  };
  std::size_t start = 0;
  while (start <= profilesIni.size()) {
    const std::size_t end = std::min(profilesIni.find('\n', start), profilesIni.size());
    const std::string_view line = trimmed(profilesIni.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      finish();
      // Install sections name a profile's path again as Default; only Profile sections count.
      inProfile = line.starts_with("[Profile");
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Path") path = std::string(value);
    if (key == "IsRelative") relative = value != "0";
  }
  finish();
  return profiles;
}

}  // namespace corvane
