#include "corvane/inspectortrust/InspectorTrust.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include "corvane/filter/inspector/authority/AuthorityRecordStore.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/CertificateBundle.hpp"
#include "corvane/platform/linux/PrivilegedInvocation.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane::inspectortrust {
namespace {

constexpr const char* usageText = "Usage: corvane-inspector-trust install|remove. Nothing was changed.";

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using BIOPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

using privileged::failure;
using privileged::refusal;

X509Ptr certificateFrom(std::span<const std::uint8_t> der) {
  const unsigned char* cursor = der.data();
  X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())), &X509_free);
  // Bytes after the certificate would make it something else than what was checked.
  if (certificate && cursor != der.data() + der.size()) certificate.reset();
  ERR_clear_error();
  return certificate;
}

std::optional<std::string> pemOf(std::span<const std::uint8_t> der) {
  X509Ptr certificate = certificateFrom(der);
  if (!certificate) return std::nullopt;
  BIOPtr memory(BIO_new(BIO_s_mem()), &BIO_free);
  if (!memory || PEM_write_bio_X509(memory.get(), certificate.get()) != 1) return std::nullopt;
  char* data = nullptr;
  const long length = BIO_get_mem_data(memory.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

// The DER of the first certificate in a PEM file, none when it holds none.
std::optional<std::vector<std::uint8_t>> derOfFile(const std::filesystem::path& file) {
  BIOPtr input(BIO_new_file(file.c_str(), "r"), &BIO_free);
  if (!input) {
    ERR_clear_error();
    return std::nullopt;
  }
  X509Ptr certificate(PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr), &X509_free);
  ERR_clear_error();
  if (!certificate) return std::nullopt;
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(certificate.get(), &bytes);
  if (length <= 0) return std::nullopt;
  std::vector<std::uint8_t> der(bytes, bytes + length);
  OPENSSL_free(bytes);
  return der;
}

// Only root, or the owner filter.json names, may change the system's trust for the Inspector;
// anyone else is told so.
constexpr privileged::CallerRefusals callerRefusals{
    "Corvane's filter has no owner on this computer yet, so the Inspector's certificate cannot be trusted from "
    "here. Install the Corvane package again. Nothing was changed.",
    "Only the owner of Corvane's filter on this computer can change the trust of the Inspector's certificate. "
    "Nothing was changed."};

std::optional<Outcome> updateStore(const Places& places) {
  std::vector<std::string> arguments{"--localcertsdir", places.localCertificates.string(), "--etccertsdir",
                                     places.etcCertificates.string()};
  if (places.certificatesConf) arguments.insert(arguments.end(), {"--certsconf", places.certificatesConf->string()});
  if (places.hooksDirectory) arguments.insert(arguments.end(), {"--hooksdir", places.hooksDirectory->string()});
  SubprocessOptions options;
  options.timeLimit = std::chrono::minutes(2);
  options.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  const auto result = Subprocess::run(places.updateCACertificates, arguments, options);
  if (!result) return failure(result.error().message + " The system's certificates were not updated.");
  if (!result->succeeded()) {
    std::string detail = result->errorOutput;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    if (const std::size_t line = detail.rfind('\n'); line != std::string::npos) detail = detail.substr(line + 1);
    return failure("update-ca-certificates ended with status " + std::to_string(result->exitStatus) +
                   (detail.empty() ? std::string(".") : ": " + detail) +
                   " The system's certificates were not updated.");
  }
  return std::nullopt;
}

// update-ca-certificates links each local certificate into the certificates folder; the link of a
// removed one would stay behind, dangling, when nothing else changed.
void removeOurLink(const Places& places) {
  const std::filesystem::path link = places.etcCertificates / "corvane-inspector.pem";
  std::error_code error;
  if (!std::filesystem::is_symlink(link, error)) return;
  if (std::filesystem::read_symlink(link, error) == places.certificateFile()) std::filesystem::remove(link, error);
}

Outcome install(const Places& places) {
  FileAuthorityRecordStore store(places.record);
  const std::optional<StoredAuthority> record = store.load();
  if (!record) {
    return refusal(
        "The Inspector has no certificate yet; switch the Inspector on once so that its filter makes one. Nothing "
        "was changed.");
  }
  if (std::optional<std::string> refused = rootRefusal(record->certificate)) {
    return refusal(*refused + " Nothing was changed.");
  }
  const std::optional<std::string> pem = pemOf(record->certificate);
  if (!pem) return failure("The Inspector's certificate could not be written as text. Nothing was changed.");
  if (auto made = createDirectories(places.localCertificates, 0755); !made) {
    return failure(made.error().message + " Nothing was changed.");
  }
  if (auto written = writeFileAtomically(places.certificateFile(), *pem, 0644); !written) {
    return failure(written.error().message + " Nothing was changed.");
  }
  if (std::optional<Outcome> failed = updateStore(places)) return *failed;
  if (!certificateBundleHolds(places.bundle(), record->certificate)) {
    return failure("The system's certificate list was updated but does not hold the Inspector's certificate.");
  }
  return {};
}

Outcome remove(const Places& places) {
  const std::filesystem::path file = places.certificateFile();
  const std::optional<std::vector<std::uint8_t>> removed = derOfFile(file);
  if (auto gone = removeFile(file); !gone) return failure(gone.error().message + " Nothing was changed.");
  removeOurLink(places);
  if (std::optional<Outcome> failed = updateStore(places)) return *failed;
  if (removed && certificateBundleHolds(places.bundle(), *removed)) {
    return failure("The system's certificate list was updated but still holds the Inspector's certificate.");
  }
  return {};
}

}  // namespace

std::optional<Command> commandFrom(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return std::nullopt;
  if (arguments[0] == "install") return Command::install;
  if (arguments[0] == "remove") return Command::remove;
  return std::nullopt;
}

std::optional<std::string> rootRefusal(std::span<const std::uint8_t> der) {
  X509Ptr certificate = certificateFrom(der);
  if (!certificate) return "The filter's record of the Inspector's root holds no certificate.";
  const bool authority = (X509_get_extension_flags(certificate.get()) & EXFLAG_CA) != 0;
  ERR_clear_error();
  if (!authority) return "The Inspector's certificate is not a certificate authority, so it is not trusted.";
  EVP_PKEY* key = X509_get0_pubkey(certificate.get());
  const bool selfSigned = key != nullptr && X509_check_issued(certificate.get(), certificate.get()) == X509_V_OK &&
                          X509_verify(certificate.get(), key) == 1;
  ERR_clear_error();
  if (!selfSigned) return "The Inspector's certificate is not signed by its own key, so it is not trusted.";
  return std::nullopt;
}

std::optional<Invocation> invocationFromEnvironment() {
  return privileged::invocationFromEnvironment<Places>([](Places& places) {
    using privileged::absoluteSetting;
    if (auto value = absoluteSetting("CORVANE_INSPECTOR_RECORD")) places.record = *value;
    if (auto value = absoluteSetting("CORVANE_ETC_DIR")) places.etcDirectory = *value;
    if (auto value = absoluteSetting("CORVANE_UPDATE_CA_CERTIFICATES")) places.updateCACertificates = *value;
    if (auto value = absoluteSetting("CORVANE_CA_LOCAL_DIR")) places.localCertificates = *value;
    if (auto value = absoluteSetting("CORVANE_CA_ETC_DIR")) places.etcCertificates = *value;
    places.certificatesConf = absoluteSetting("CORVANE_CA_CONF");
    places.hooksDirectory = absoluteSetting("CORVANE_CA_HOOKS_DIR");
  });
}

Outcome run(Command command, uid_t caller, const Places& places) {
  if (auto refused = privileged::callerRefusal(caller, places.etcDirectory, callerRefusals)) return refusal(*refused);
  switch (command) {
    case Command::install: return install(places);
    case Command::remove: return remove(places);
  }
  return {usage, usageText};
}

Outcome runProgram(const std::vector<std::string>& arguments, const std::optional<Invocation>& invocation) {
  return privileged::runProgram(
      commandFrom(arguments), invocation, usageText,
      [](Command command, uid_t caller, const Places& places) { return run(command, caller, places); });
}

}  // namespace corvane::inspectortrust
