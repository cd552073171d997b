#pragma once
// The signed manifest of the blocklist feed on the update server: the Ed25519 check over the bytes
// exactly as downloaded comes first, and only a manifest that verifies is parsed. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane {

struct BlocklistFeedManifest {
  struct List {
    std::string id;
    std::string file;    // a plain file name under the feed's base address
    std::string sha256;  // hexadecimal, either case
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> count;
    bool operator==(const List&) const = default;
  };

  std::optional<std::string> kind;
  std::optional<std::int64_t> format;
  std::string version;
  std::vector<List> lists;

  bool operator==(const BlocklistFeedManifest&) const = default;

  // The first list of that id, or none.
  const List* list(std::string_view id) const;
};

enum class BlocklistFeedError {
  badSignature,       // the key or the signature is not usable base64 or Ed25519, or it does not verify
  wrongKind,          // "kind" is absent or not "blocklist"
  unsupportedFormat,  // "format" is absent or not 1
  invalid,            // the manifest does not decode, or a list's file name is not a plain name
};

std::string_view feedErrorName(BlocklistFeedError error);

// Strict standard base64: only the alphabet, with "=" fill only at the end. None otherwise.
std::optional<std::string> decodeBase64(std::string_view text);

// Whether `signature` (64 raw bytes) is an Ed25519 signature by `publicKey` (32 raw bytes) over
// `message`.
bool verifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKey);

// The manifest, once the signature text (base64, surrounding white space allowed) verifies over
// `bytes` with the base64 public key, its kind and format are right and every list names a plain
// file ("^[A-Za-z0-9._-]+$", neither "." nor "..").
std::variant<BlocklistFeedManifest, BlocklistFeedError> verifiedFeedManifest(std::string_view bytes,
                                                                             std::string_view signature,
                                                                             std::string_view publicKey);

// Decoding alone, without the signature: none when a required key is missing or of another type.
std::optional<BlocklistFeedManifest> decodeFeedManifest(std::string_view bytes);

}  // namespace corvane
