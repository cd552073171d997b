#include "corvane/app/filtercontrol/DemoInspectorAuthority.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>

#include "corvane/filter/inspector/authority/CertificateProfile.hpp"
#include "corvane/filter/inspector/authority/CertificateSigner.hpp"
#include "corvane/filter/inspector/authority/InspectorCA.hpp"
#include "corvane/platform/P256PrivateKey.hpp"

namespace corvane {
namespace {

// The root as the filter makes its own, for a machine called "demo"; the key goes with the
// signer when this returns.
std::optional<std::vector<std::uint8_t>> makeRoot(Date now) {
  const std::optional<P256PrivateKeyPtr> key = P256PrivateKey::generate();
  if (!key) return std::nullopt;
  const auto signer = SecKeySigner::make(*key);
  if (!signer) return std::nullopt;
  const CertificateProfile profile =
      InspectorCA::rootProfile("demo", (*signer)->publicKey(), now, randomSerialNumber());
  auto certificate = signCertificate(profile, **signer);
  if (!certificate) return std::nullopt;
  return std::move(*certificate);
}

std::string pemOf(const std::vector<std::uint8_t>& der) {
  const unsigned char* cursor = der.data();
  std::unique_ptr<X509, decltype(&X509_free)> certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())),
                                                          &X509_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  std::string pem;
  if (certificate && out && PEM_write_bio_X509(out.get(), certificate.get()) == 1) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    if (length > 0) pem.assign(data, static_cast<std::size_t>(length));
  }
  ERR_clear_error();
  return pem;
}

}  // namespace

// The administrator's command of the demo: "install" puts the demo's root into its in-memory
// store, "remove" empties it. The store is an anonymous memory file, read through its /proc path
// by the same certificate-bundle check the installed trust uses.
class DemoInspectorAuthority::Command final : public PrivilegedCommand {
 public:
  explicit Command(std::string pem) : pem_(std::move(pem)), fd_(::memfd_create("demo-inspector-trust", MFD_CLOEXEC)) {}
  ~Command() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::filesystem::path bundle() const {
    return fd_ >= 0 ? std::filesystem::path("/proc/self/fd/" + std::to_string(fd_)) : std::filesystem::path();
  }

  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    if (command.size() != 2 || command[0] != trustProgram) return fail("The demo runs no other command.");
    std::lock_guard guard(lock_);
    if (fd_ < 0) return fail("The demo's trust store could not be made.");
    if (command[1] == "install") {
      if (!write(pem_)) return fail("The demo's trust store could not be written.");
      ++installs_;
      return {};
    }
    if (command[1] == "remove") {
      if (::ftruncate(fd_, 0) != 0) return fail("The demo's trust store could not be written.");
      ++removals_;
      return {};
    }
    return fail("The demo's trust command takes install or remove.");
  }

  // The root in the store before anyone asked: not counted as an install.
  void preinstall() {
    std::lock_guard guard(lock_);
    if (fd_ >= 0) write(pem_);
  }
  int installs() const {
    std::lock_guard guard(lock_);
    return installs_;
  }
  int removals() const {
    std::lock_guard guard(lock_);
    return removals_;
  }

 private:
  static std::unexpected<PrivilegedCommandError> fail(std::string message) {
    return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, std::move(message)});
  }

  bool write(const std::string& text) {
    if (::ftruncate(fd_, 0) != 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t wrote = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
    }
    return true;
  }

  const std::string pem_;
  const int fd_;
  mutable std::mutex lock_;
  int installs_ = 0;
  int removals_ = 0;
};

DemoInspectorAuthority::DemoInspectorAuthority(Date now, Trust trusted) {
  status_.state = CAStatus::State::ready;
  status_.commonName = commonName;
  // The root profile's year of validity.
  status_.notAfter = now + 365.0 * 24 * 3600;
  std::optional<std::vector<std::uint8_t>> root = makeRoot(now);
  command_ = std::make_shared<Command>(root ? pemOf(*root) : std::string());
  if (root) status_.certificate = std::move(*root);

  CATrustInstaller::Places places;
  places.program = trustProgram;
  // No home: no user database is named, so certutil never runs.
  places.home.clear();
  places.certutil.clear();
  places.bundle = command_->bundle();
  trust_ = std::make_shared<const CATrustInstaller>(command_, std::move(places));
  if (trusted == Trust::trusted && root) command_->preinstall();
}

DemoInspectorAuthority::~DemoInspectorAuthority() = default;

int DemoInspectorAuthority::installs() const { return command_->installs(); }
int DemoInspectorAuthority::removals() const { return command_->removals(); }

}  // namespace corvane
