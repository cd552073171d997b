#pragma once
// Merges the enabled lists and the custom domains into the filter's index file. Requests that
// arrive during a build fold into one build of the newest; a build manifest beside the index lets
// a request whose inputs were already built reuse the file without hashing a list again. Also
// derives the short tracker list the filter uses while it has no index.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct BlocklistBuildInputs {
  struct Source {
    std::string id;
    std::filesystem::path url;        // the list file
    std::filesystem::path digestURL;  // its SHA-256 sidecar
    bool operator==(const Source&) const = default;
  };

  std::int64_t generation = 0;  // the caller's request number, handed back in the outcome
  std::vector<Source> sources;  // the enabled lists, in the centre's order
  std::vector<std::string> custom;
  // The tracker list's file when that list is among the sources: the source of the short list.
  std::optional<std::filesystem::path> previewFile;

  bool operator==(const BlocklistBuildInputs&) const = default;
};

struct BlocklistBuildManifest {
  struct Key {
    struct Source {
      std::string id;
      std::string digest;      // the sidecar's trimmed text; empty when unreadable
      std::int64_t size = -1;  // of the list file; -1 when there is none
      double modified = 0;     // its content modification time, seconds since 1970; 0 when unknown
      bool operator==(const Source&) const = default;

      static Source of(const BlocklistBuildInputs::Source& source);
    };

    std::uint32_t format = 1;
    std::vector<Source> sources;
    std::string customDigest;  // SHA-256 of the custom domains joined by "\n"
    bool operator==(const Key&) const = default;

    // The generation and the preview file are not part of it.
    static Key of(const BlocklistBuildInputs& inputs);
  };

  Key key;
  std::int64_t count = 0;
  std::map<std::string, std::int64_t> counts;  // lines read per source id
  std::vector<std::string> unreadable;         // ids of sources whose file could not be read
  std::string indexDigest;

  bool operator==(const BlocklistBuildManifest&) const = default;

  std::string encode() const;
  // None when the text is not JSON or a required key is missing or of another type.
  static std::optional<BlocklistBuildManifest> decode(std::string_view text);
};

struct BlocklistBuildOutcome {
  std::int64_t generation = 0;
  std::int64_t count = 0;
  std::map<std::string, std::int64_t> counts;
  std::vector<std::string> unreadable;
  std::vector<std::string> capped;  // the tracker list for the filter, in no particular order
  std::filesystem::path indexURL;
  std::optional<std::string> indexDigest;  // none when the index could not be written
  bool reused = false;

  bool operator==(const BlocklistBuildOutcome&) const = default;
};

class BlocklistRebuilder {
 public:
  using WillBuild = std::function<void(const BlocklistBuildInputs&)>;

  // `willBuild`, when given, is called on the building thread at the start of every real build.
  explicit BlocklistRebuilder(std::filesystem::path indexURL, WillBuild willBuild = {});

  const std::filesystem::path& indexURL() const { return indexURL_; }
  // "<index file name>.manifest.json" beside the index.
  std::filesystem::path manifestURL() const;

  // Blocking; any thread. Gives the outcome of the newest request this call handled, or none at
  // once when another call is already working: that call then builds these inputs (or newer ones).
  std::optional<BlocklistBuildOutcome> rebuild(BlocklistBuildInputs inputs);

  // The tracker list: the preview file's entries, once each, capped; empty without a readable file.
  static std::vector<std::string> cappedList(const std::optional<std::filesystem::path>& previewFile);

 private:
  BlocklistBuildOutcome handle(const BlocklistBuildInputs& inputs, bool& overtaken);
  // cappedList, remembered for the preview file as it last was (place, inode, size, time): the
  // store replaces a list file whole, so an unchanged stamp means unchanged entries.
  std::vector<std::string> capped(const std::optional<std::filesystem::path>& previewFile);

  struct PreviewStamp {
    std::filesystem::path path;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const PreviewStamp&) const = default;
  };
  std::mutex cappedMutex_;
  std::optional<PreviewStamp> cappedStamp_;
  std::vector<std::string> cappedList_;

  std::filesystem::path indexURL_;
  WillBuild willBuild_;
  std::mutex mutex_;
  std::optional<BlocklistBuildInputs> pending_;
  bool running_ = false;
};

}  // namespace corvane
