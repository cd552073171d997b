// Reads arbitrary bytes as the stored copy of the last accepted price list. Traps when a read
// cache does not survive being written again (text and file), or when the list put in force at
// start is one the check refuses: the cache's list is only ever the verifier's answer.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FeedSigning.hpp"
#include "corvane/app/inspector/agents/AgentPriceList.hpp"

namespace {

using namespace corvane::agents;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The run's own folder, removed when the run ends without a crash.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "corvane-price-cache-XXXXXX").string();
    require(mkdtemp(name.data()) != nullptr);
    path = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const corvane::testing::FeedSigner signer;
  static const std::string key = signer.publicKey();
  static const TempFolder temp;
  const std::filesystem::path& folder = temp.path;
  const std::string text(reinterpret_cast<const char*>(data), size);

  {
    std::ofstream file(folder / AgentPriceCache::fileName, std::ios::binary | std::ios::trunc);
    file << text;
  }
  const auto loaded = AgentPriceCache::load(folder);
  const auto decoded = AgentPriceCache::decode(text);
  require(loaded == decoded);
  if (!decoded) return 0;

  require(AgentPriceCache::decode(decoded->encode()) == decoded);
  require(decoded->save(folder).has_value());
  require(AgentPriceCache::load(folder) == decoded);

  // The cached payload signed by the fuzzer's key: what the check makes of it, and nothing else.
  const auto verified = AgentPriceVerifier::verify(decoded->payload, signer.sign(decoded->payload), key);
  const auto asStored = AgentPriceVerifier::verify(decoded->payload, decoded->signature, key);
  require(!asStored || (verified && *asStored == *verified));
  return 0;
}
