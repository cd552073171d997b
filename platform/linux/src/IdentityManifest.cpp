#include "corvane/platform/linux/IdentityManifest.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"

namespace corvane {

namespace {

// A manifest is a few entries; anything far larger is not one.
constexpr std::size_t maxManifestBytes = 1 << 20;

bool isLowerHexDigest(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// What a file or the folder looked like when last read; any change means reading again.
struct IdentityManifest::Stamp {
  std::string name;
  filetrust::Stamp file;

  static Stamp of(std::string name, const struct ::stat& info) {
    Stamp stamp{std::move(name), {}};
    stamp.file.takeFile(info);
    return stamp;
  }
  bool operator==(const Stamp&) const = default;
};

struct IdentityManifest::Snapshot {
  // The folder's own stamp first, then its manifest files in name order; empty when there is no folder.
  std::vector<Stamp> stamps;
  bool foldersAboveGuarded = false;
  std::shared_ptr<const std::vector<IdentityManifestEntry>> entries;
};

IdentityManifest::IdentityManifest(std::filesystem::path directory, std::uint32_t expectedOwnerUID, Logger logger)
    : directory_(std::move(directory)), expectedOwnerUID_(expectedOwnerUID), logger_(std::move(logger)) {}

std::shared_ptr<const std::vector<IdentityManifestEntry>> IdentityManifest::entries() const {
  static const auto none = std::make_shared<const std::vector<IdentityManifestEntry>>();

  std::error_code error;
  const std::filesystem::path folder = std::filesystem::canonical(directory_, error);
  if (error) return none;
  FileDescriptor folderFD(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  struct ::stat folderInfo {};
  if (!folderFD || ::fstat(folderFD.get(), &folderInfo) != 0) return none;

  auto next = std::make_shared<Snapshot>();
  next->foldersAboveGuarded = filetrust::foldersAboveAreGuarded(folder, expectedOwnerUID_);
  next->stamps.push_back(Stamp::of("", folderInfo));
  {
    DIR* listing = ::fdopendir(::dup(folderFD.get()));
    if (listing == nullptr) return none;
    std::vector<Stamp> files;
    while (const dirent* item = ::readdir(listing)) {
      const std::string_view name = item->d_name;
      if (name.starts_with(".") || !name.ends_with(".json")) continue;
      struct ::stat info {};
      if (::fstatat(folderFD.get(), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      files.push_back(Stamp::of(std::string(name), info));
    }
    ::closedir(listing);
    std::sort(files.begin(), files.end(), [](const Stamp& a, const Stamp& b) { return a.name < b.name; });
    next->stamps.insert(next->stamps.end(), files.begin(), files.end());
  }

  {
    std::lock_guard lock(mutex_);
    if (snapshot_ && snapshot_->stamps == next->stamps && snapshot_->foldersAboveGuarded == next->foldersAboveGuarded) {
      return snapshot_->entries;
    }
  }

  auto entries = std::make_shared<std::vector<IdentityManifestEntry>>();
  const auto ignored = [&](const std::filesystem::path& path, std::string_view why) {
    logger_.error("The identity manifest \"" + escapedForLog(path.string()) + "\" was ignored: " + std::string(why));
  };
  if (!next->foldersAboveGuarded || !filetrust::isGuarded(folderInfo, expectedOwnerUID_)) {
    ignored(folder, "the folder or one above it belongs to another user or others can change it.");
  } else {
    for (std::size_t i = 1; i < next->stamps.size(); ++i) {
      const std::string& name = next->stamps[i].name;
      const std::filesystem::path path = folder / name;
      FileDescriptor file(::openat(folderFD.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
      struct ::stat info {};
      if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        ignored(path, "it is not a regular file that can be read.");
        continue;
      }
      if (!filetrust::isGuarded(info, expectedOwnerUID_)) {
        ignored(path, "it belongs to another user or others can write to it.");
        continue;
      }
      const std::expected<std::string, int> text = readAtMost(file.get(), maxManifestBytes);
      if (!text) {
        ignored(path, "it could not be read or is larger than 1 MiB.");
        continue;
      }
      json::Result<std::vector<IdentityManifestEntry>> read = parseIdentityManifest(*text);
      if (!read) {
        ignored(path, read.error().message);
        continue;
      }
      entries->insert(entries->end(), read->begin(), read->end());
    }
  }
  next->entries = std::move(entries);

  std::lock_guard lock(mutex_);
  snapshot_ = next;
  return snapshot_->entries;
}

json::Result<std::vector<IdentityManifestEntry>> parseIdentityManifest(std::string_view text) {
  json::Result<json::Value> value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return json::listFrom<IdentityManifestEntry>(*value);
}

}  // namespace corvane

namespace corvane::json {

Value Codec<IdentityManifestEntry>::write(const IdentityManifestEntry& entry, DateForm) {
  Value out = Value::object();
  out["path"] = entry.path;
  if (entry.sha256) out["sha256"] = *entry.sha256;
  out["signingIdentifier"] = entry.signingIdentifier;
  if (entry.teamIdentifier) out["teamIdentifier"] = *entry.teamIdentifier;
  out["system"] = entry.system;
  return out;
}

IdentityManifestEntry Codec<IdentityManifestEntry>::read(const Reader& reader, DateForm) {
  IdentityManifestEntry entry;
  const std::string path = reader.string("path");
  if (path.empty() || path.front() != '/' || path.back() == '/' || path.find('\0') != std::string::npos) {
    fail("The value of \"" + reader.describe("path") + "\" must be the absolute path of a file.");
  }
  entry.path = std::filesystem::path(path).lexically_normal().string();
  if (std::optional<std::string> digest = reader.optionalString("sha256")) {
    std::string normal = asciiLowercased(std::move(*digest));
    if (!isLowerHexDigest(normal)) {
      fail("The value of \"" + reader.describe("sha256") + "\" must be 64 hexadecimal digits.");
    }
    entry.sha256 = std::move(normal);
  }
  entry.signingIdentifier = reader.string("signingIdentifier");
  if (entry.signingIdentifier.empty()) {
    fail("The value of \"" + reader.describe("signingIdentifier") + "\" must not be empty.");
  }
  entry.teamIdentifier = reader.optionalString("teamIdentifier");
  if (entry.teamIdentifier && entry.teamIdentifier->empty()) {
    fail("The value of \"" + reader.describe("teamIdentifier") + "\" must not be empty.");
  }
  entry.system = reader.optionalBoolean("system").value_or(false);
  return entry;
}

}  // namespace corvane::json
