#pragma once
// The identity manifest: root-owned files naming the signing and team identifiers of programs
// by path, which the product's install writes for its own components and an administrator may
// extend. Each "*.json" file of the folder $CORVANE_ETC_DIR/identities.d is one JSON array of
//   {"path": "/abs/path", "sha256": "<hex, optional>", "signingIdentifier": "quillot.corvane",
//    "teamIdentifier": "QJ2HV6TW3Z" (optional), "system": false (optional)}

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

struct IdentityManifestEntry {
  // Absolute and lexically normal.
  std::string path;
  // Lower-case hexadecimal; when present, only a file with exactly these bytes has this identity.
  std::optional<std::string> sha256;
  std::string signingIdentifier;
  std::optional<std::string> teamIdentifier;
  // One of the system's own programs.
  bool system = false;

  bool operator==(const IdentityManifestEntry&) const = default;
};

// One manifest file's text. A bad entry (a relative path, an empty identifier, a digest that is
// not 64 hexadecimal digits) fails the whole file, so a typo never grants half a list.
json::Result<std::vector<IdentityManifestEntry>> parseIdentityManifest(std::string_view text);

class IdentityManifest {
 public:
  // `expectedOwnerUID`: who must own the folder and its files (root on an installed system).
  IdentityManifest(std::filesystem::path directory, std::uint32_t expectedOwnerUID,
                   Logger logger = Logger("quillot.corvane.filter", "identity"));

  // The entries of every honoured file, in file-name order, then in their order in the file.
  // Honoured: the folder and the file are owned by the expected owner and writable by nobody
  // else, every folder above is guarded likewise (sticky folders aside), and the file is a
  // regular file (not a symbolic link) that reads as a manifest. Read again whenever the folder
  // or one of its files changed; a file that is refused is logged once per change.
  std::shared_ptr<const std::vector<IdentityManifestEntry>> entries() const;

  const std::filesystem::path& directory() const { return directory_; }

 private:
  struct Stamp;
  struct Snapshot;

  std::filesystem::path directory_;
  std::uint32_t expectedOwnerUID_;
  Logger logger_;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const Snapshot> snapshot_;
};

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::IdentityManifestEntry> {
  static Value write(const IdentityManifestEntry& entry, DateForm form);
  static IdentityManifestEntry read(const Reader& reader, DateForm form);
};
