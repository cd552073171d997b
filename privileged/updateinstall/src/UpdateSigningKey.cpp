#include "corvane/updateinstall/UpdateSigningKey.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane/platform/helpers/FileTrust.hpp"

namespace corvane {

struct UpdateSigningKey::Key {
  EVP_PKEY* pkey = nullptr;
  ~Key() { EVP_PKEY_free(pkey); }
};

std::expected<UpdateSigningKey, std::string> UpdateSigningKey::fromPem(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return std::unexpected("The update signing key could not be read.");
  EVP_PKEY* pkey = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!pkey) return std::unexpected("The update signing key is not a public key.");
  auto key = std::make_shared<Key>();
  key->pkey = pkey;
  if (EVP_PKEY_get_base_id(pkey) != EVP_PKEY_ED25519) {
    return std::unexpected("The update signing key is not an Ed25519 key.");
  }
  return UpdateSigningKey(std::move(key));
}

std::expected<UpdateSigningKey, std::string> UpdateSigningKey::load(const std::filesystem::path& file,
                                                                    uid_t trustedOwner) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected("The update signing key " + file.string() + " could not be opened.");
  struct ::stat info {};
  std::string text;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= 64 * 1024;
  const bool guarded = ok && filetrust::isGuarded(info, trustedOwner);
  if (ok && guarded) {
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (!ok) return std::unexpected("The update signing key " + file.string() + " could not be read.");
  if (!guarded) {
    return std::unexpected("The update signing key " + file.string() +
                           " is not protected: it must belong to the administrator and nobody else may change it.");
  }
  return fromPem(text);
}

bool UpdateSigningKey::verify(std::string_view message, std::span<const std::uint8_t> signature) const {
  if (!key_ || signature.size() != 64) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return false;
  bool good = EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key_->pkey) == 1 &&
              EVP_DigestVerify(context, signature.data(), signature.size(),
                               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(context);
  return good;
}

}  // namespace corvane
