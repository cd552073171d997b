#include "corvane/shared/blocklist/BlocklistFeedManifest.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

namespace corvane {
namespace {

// Nesting deeper than any manifest has is refused before parsing.
constexpr int maximumDepth = 32;

bool shallow(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maximumDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::optional<std::int64_t> integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// A key that may be absent (or null) but, when present, must be an integer. False when it is not.
bool optionalInteger(const nlohmann::json& object, const char* key, std::optional<std::int64_t>& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  out = integer(*it);
  return out.has_value();
}

bool requiredString(const nlohmann::json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool plainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

const BlocklistFeedManifest::List* BlocklistFeedManifest::list(std::string_view id) const {
  for (const List& entry : lists) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

std::string_view feedErrorName(BlocklistFeedError error) {
  switch (error) {
    case BlocklistFeedError::badSignature: return "badSignature";
    case BlocklistFeedError::wrongKind: return "wrongKind";
    case BlocklistFeedError::unsupportedFormat: return "unsupportedFormat";
    case BlocklistFeedError::invalid: return "invalid";
  }
  return "invalid";
}

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t fill = 0;
  while (fill < 2 && fill < text.size() && text[text.size() - 1 - fill] == '=') ++fill;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < text.size() - fill; ++i) {
    const int v = base64Value(text[i]);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<char>((bits >> 16) & 0xFF));
      out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      out.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) {
    if ((bits & 0x0F) != 0) return std::nullopt;  // fill bits must be zero
    out.push_back(static_cast<char>((bits >> 4) & 0xFF));
  } else if (count == 3) {
    if ((bits & 0x03) != 0) return std::nullopt;
    out.push_back(static_cast<char>((bits >> 10) & 0xFF));
    out.push_back(static_cast<char>((bits >> 2) & 0xFF));
  } else if (count != 0) {
    return std::nullopt;
  }
  return out;
}

bool verifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKey) {
  if (signature.size() != 64 || publicKey.size() != 32) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                  publicKey.size()),
      &EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<BlocklistFeedManifest> decodeFeedManifest(std::string_view bytes) {
  if (!shallow(bytes)) return std::nullopt;
  const nlohmann::json value = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  BlocklistFeedManifest manifest;
  if (const auto kind = value.find("kind"); kind != value.end() && !kind->is_null()) {
    if (!kind->is_string()) return std::nullopt;
    manifest.kind = kind->get<std::string>();
  }
  if (!optionalInteger(value, "format", manifest.format)) return std::nullopt;
  if (!requiredString(value, "version", manifest.version)) return std::nullopt;
  const auto lists = value.find("lists");
  if (lists == value.end() || !lists->is_array()) return std::nullopt;
  for (const nlohmann::json& item : *lists) {
    if (!item.is_object()) return std::nullopt;
    BlocklistFeedManifest::List list;
    if (!requiredString(item, "id", list.id) || !requiredString(item, "file", list.file) ||
        !requiredString(item, "sha256", list.sha256) || !optionalInteger(item, "size", list.size) ||
        !optionalInteger(item, "count", list.count)) {
      return std::nullopt;
    }
    manifest.lists.push_back(std::move(list));
  }
  return manifest;
}

std::variant<BlocklistFeedManifest, BlocklistFeedError> verifiedFeedManifest(std::string_view bytes,
                                                                             std::string_view signature,
                                                                             std::string_view publicKey) {
  const auto key = decodeBase64(publicKey);
  if (!key || key->size() != 32) return BlocklistFeedError::badSignature;
  while (!signature.empty() && isSpace(signature.front())) signature.remove_prefix(1);
  while (!signature.empty() && isSpace(signature.back())) signature.remove_suffix(1);
  const auto raw = decodeBase64(signature);
  if (!raw || !verifyEd25519(bytes, *raw, *key)) return BlocklistFeedError::badSignature;
  auto manifest = decodeFeedManifest(bytes);
  if (!manifest) return BlocklistFeedError::invalid;
  if (manifest->kind != "blocklist") return BlocklistFeedError::wrongKind;
  if (manifest->format != 1) return BlocklistFeedError::unsupportedFormat;
  for (const auto& list : manifest->lists) {
    if (!plainFileName(list.file)) return BlocklistFeedError::invalid;
  }
  return std::move(*manifest);
}

}  // namespace corvane
