// The update's checks: hashing and checking a 100 MB package as the download and the install
// program do (aim: at least 400 MB/s, with a buffer of 1 MiB), and a 200-item signed feed checked
// and read (aim: under 5 ms).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/records/Base64.hpp"
#include "corvane/updateinstall/UpdatePackage.hpp"

namespace corvane {
namespace {

struct Signer {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  ~Signer() { EVP_PKEY_free(key); }
  std::string sign(std::string_view message) const {
    std::array<std::uint8_t, 64> signature{};
    std::size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    EVP_MD_CTX_free(context);
    return base64Encode(signature);
  }
  UpdateSigningKey verifier() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    auto parsed = UpdateSigningKey::fromPem(std::string(data, static_cast<std::size_t>(size)));
    BIO_free(bio);
    return *parsed;
  }
};

void VerifyPackage100MB(benchmark::State& state) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("corvane-bench-package-" + std::to_string(::getpid()));
  constexpr std::uint64_t size = 100'000'000;
  {
    std::ofstream out(file, std::ios::binary);
    std::mt19937_64 random(7);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t written = 0; written < size; written += block.size() * 8) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, size - written)));
    }
  }
  const Signer signer;
  const UpdateSigningKey key = signer.verifier();
  UpdateItem item{"2.0", "https://updates.quillot.net/pool/corvane_2.0_amd64.deb", size, hashFile(file, size)->sha256,
                  ""};
  item.signature = signer.sign(itemStatement(item));
  for (auto _ : state) {
    const auto hashed = hashFile(file, item.length);
    const bool good =
        hashed && hashed->length == item.length && hashed->sha256 == item.sha256 && itemSignatureChecks(item, key);
    if (!good) state.SkipWithError("the package did not check");
    benchmark::DoNotOptimize(good);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  std::filesystem::remove(file);
}
BENCHMARK(VerifyPackage100MB)->Unit(benchmark::kMillisecond);

void ReadSignedFeed200Items(benchmark::State& state) {
  const Signer signer;
  const UpdateSigningKey key = signer.verifier();
  json::Value items = json::Value::array();
  for (int i = 0; i < 200; ++i) {
    UpdateItem item{"1." + std::to_string(i),
                    "https://updates.quillot.net/pool/corvane_1." + std::to_string(i) + ".deb",
                    40'000'000u + static_cast<std::uint64_t>(i), std::string(64, 'a'), ""};
    item.signature = signer.sign(itemStatement(item));
    items.push_back({{"version", item.version},
                     {"url", item.url},
                     {"length", item.length},
                     {"sha256", item.sha256},
                     {"signature", item.signature}});
  }
  const std::string feed = json::write(json::Value{{"items", items}});
  const std::string signature = signer.sign(feed);
  for (auto _ : state) {
    auto read = readSignedFeed(feed, signature, key);
    if (!read || read->size() != 200) state.SkipWithError("the feed did not read");
    auto offer = read ? newestUpdate(*read, "1.150") : std::nullopt;
    benchmark::DoNotOptimize(offer);
  }
}
BENCHMARK(ReadSignedFeed200Items)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
