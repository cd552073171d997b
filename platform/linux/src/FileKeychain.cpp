#include "corvane/platform/linux/FileKeychain.hpp"
#include "corvane/platform/Keychain.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <string_view>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/SecureRandom.hpp"
#include "corvane/platform/helpers/Sha256.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view keySuffix = ".key";

// A key file's content: private key text wiped when it goes out of scope.
struct Secret {
  std::string text;
  ~Secret() {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  }
};

std::unexpected<KeychainStatus> status(KeychainStatus value) { return std::unexpected(value); }

std::string fileName(std::span<const std::uint8_t> tag) { return hexLower(Sha256::of(tag)) + std::string(keySuffix); }

// Owned by us and closed to everyone else.
bool privateTo(const struct stat& info) { return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0; }

// The folder as it must be: a real folder of ours, mode 0700. `create` makes it when missing.
std::expected<void, KeychainStatus> checkFolder(const fs::path& folder, bool create) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT) return status(keychainStatus::io);
    if (!create) return status(keychainStatus::itemNotFound);
    if (!createDirectories(folder, 0700)) return status(keychainStatus::io);
    if (::lstat(folder.c_str(), &info) != 0) return status(keychainStatus::io);
  }
  if (!S_ISDIR(info.st_mode) || !privateTo(info)) return status(keychainStatus::io);
  return {};
}

// Reads one key file: a regular file of ours, mode 0600 or stricter, not a link. A file whose
// content is the one parsed before gives that key again: the private key is not decoded on every
// use, and a key replaced by another process is seen at once.
std::expected<P256PrivateKeyPtr, KeychainStatus> readKey(const fs::path& path, FileKeychain::ParsedKeys& parsed) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return status(errno == ENOENT ? keychainStatus::itemNotFound : keychainStatus::io);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || !privateTo(info)) return status(keychainStatus::io);
  if (info.st_size > 65536) return status(keychainStatus::decode);
  Secret content;
  content.text.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  while (got < content.text.size()) {
    const ssize_t n = ::read(fd.get(), content.text.data() + got, content.text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return status(keychainStatus::io);
    got += static_cast<std::size_t>(n);
  }
  const Sha256Digest digest = Sha256::of(content.text);
  {
    std::lock_guard guard(parsed.lock);
    auto known = parsed.keys.find(path.string());
    if (known != parsed.keys.end() && known->second.first == digest) return known->second.second;
  }
  nlohmann::json item = nlohmann::json::parse(content.text, nullptr, false);
  if (!item.is_object() || !item.contains("privateKey") || !item["privateKey"].is_string()) {
    return status(keychainStatus::decode);
  }
  Secret pem;
  std::swap(pem.text, item["privateKey"].get_ref<std::string&>());
  BIO* bio = BIO_new_mem_buf(pem.text.data(), static_cast<int>(pem.text.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  ERR_clear_error();
  if (!key) return status(keychainStatus::decode);
  std::optional<P256PrivateKeyPtr> adopted = P256PrivateKey::fromNative(key);
  if (!adopted) return status(keychainStatus::decode);
  std::lock_guard guard(parsed.lock);
  parsed.keys.insert_or_assign(path.string(), std::pair{digest, *adopted});
  return *adopted;
}

// The key's stored form: its label, its tag and the private key as PKCS #8 PEM.
std::optional<Secret> storedForm(const P256PrivateKey& key, std::span<const std::uint8_t> tag,
                                 const std::string& label) {
  BIO* bio = BIO_new(BIO_s_secmem());
  if (!bio) return std::nullopt;
  Secret pem;
  if (PEM_write_bio_PrivateKey(bio, key.native(), nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (length > 0) pem.text.assign(data, static_cast<std::size_t>(length));
  }
  BIO_free(bio);
  ERR_clear_error();
  if (pem.text.empty()) return std::nullopt;
  nlohmann::json item = nlohmann::json::object();
  item["label"] = label;
  item["tag"] = hexLower(tag);
  item["privateKey"] = pem.text;
  Secret out{item.dump()};
  std::string& dumped = item["privateKey"].get_ref<std::string&>();
  OPENSSL_cleanse(dumped.data(), dumped.size());
  return out;
}

}  // namespace

FileKeychain::FileKeychain(fs::path folder) : folder_(std::move(folder)), parsed_(std::make_shared<ParsedKeys>()) {}

std::expected<P256PrivateKeyPtr, KeychainStatus> FileKeychain::generateKey(std::span<const std::uint8_t> tag,
                                                                           const std::string& label) {
  if (tag.empty()) return status(keychainStatus::param);
  if (auto ok = checkFolder(folder_, true); !ok) return std::unexpected(ok.error());
  std::optional<P256PrivateKeyPtr> key = P256PrivateKey::generate();
  if (!key) return status(keychainStatus::param);
  std::optional<Secret> content = storedForm(**key, tag, label);
  if (!content) return status(keychainStatus::param);

  // Written under a fresh name, then linked into place: link() never replaces a file, so of two
  // keys made for one tag at the same moment exactly one is stored, and the other caller learns it.
  std::uint8_t random[8];
  secureRandomBytes(random);
  const fs::path staging = folder_ / (".new-" + hexLower(random));
  const fs::path target = folder_ / fileName(tag);
  {
    FileDescriptor fd(::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return status(keychainStatus::io);
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < content->text.size()) {
      const ssize_t n = ::write(fd.get(), content->text.data() + written, content->text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) written += static_cast<std::size_t>(n);
    }
    if (!ok || ::fsync(fd.get()) != 0) {
      ::unlink(staging.c_str());
      return status(keychainStatus::io);
    }
  }
  const int linked = ::link(staging.c_str(), target.c_str());
  const int linkError = errno;
  ::unlink(staging.c_str());
  if (linked != 0) return status(linkError == EEXIST ? keychainStatus::duplicateItem : keychainStatus::io);
  (void)syncFolder(folder_);
  return *key;
}

std::expected<P256PrivateKeyPtr, KeychainStatus> FileKeychain::findKey(std::span<const std::uint8_t> tag) {
  if (tag.empty()) return status(keychainStatus::param);
  if (auto ok = checkFolder(folder_, false); !ok) return std::unexpected(ok.error());
  return readKey(folder_ / fileName(tag), *parsed_);
}

std::expected<void, KeychainStatus> FileKeychain::deleteKeys(std::span<const std::uint8_t> tag) {
  if (tag.empty()) return status(keychainStatus::param);
  if (auto ok = checkFolder(folder_, false); !ok) return std::unexpected(ok.error());
  const fs::path target = folder_ / fileName(tag);
  if (::unlink(target.c_str()) != 0) return status(errno == ENOENT ? keychainStatus::itemNotFound : keychainStatus::io);
  {
    std::lock_guard guard(parsed_->lock);
    parsed_->keys.erase(target.string());
  }
  (void)syncFolder(folder_);
  return {};
}

std::expected<TLSIdentity, KeychainStatus> FileKeychain::identity(const X509Certificate& certificate) {
  const std::optional<std::vector<std::uint8_t>> wanted = certificate.publicKey();
  if (!wanted) return status(keychainStatus::itemNotFound);
  if (auto ok = checkFolder(folder_, false); !ok) return std::unexpected(ok.error());
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(keySuffix) || name.starts_with(".")) continue;
    std::expected<P256PrivateKeyPtr, KeychainStatus> key = readKey(entry.path(), *parsed_);
    if (key && (*key)->publicKey() == wanted) return TLSIdentity{certificate, *key};
  }
  if (error) return status(keychainStatus::io);
  return status(keychainStatus::itemNotFound);
}

}  // namespace corvane
