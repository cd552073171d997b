#pragma once
// Reading the stored list files: building the filter's index from them (the layout and hash of
// BlocklistIndex), and searching them for one domain. Operations without state, on any thread;
// none throws.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

struct BlocklistFiles {
  // What became of one list file during a build.
  struct Read {
    std::size_t lines = 0;  // non-empty lines hashed, duplicates included
    bool operator==(const Read&) const = default;
  };
  struct Missing {
    bool operator==(const Missing&) const = default;
  };
  struct Unreadable {
    bool operator==(const Unreadable&) const = default;
  };
  using FileStatus = std::variant<Read, Missing, Unreadable>;

  struct BuildResult {
    std::vector<std::uint8_t> data;  // the whole index file
    std::size_t count = 0;           // distinct hashes
    std::vector<FileStatus> files;   // one per input file, in input order
  };

  struct Match {
    std::string source;  // the list's label, or "Custom"
    std::string domain;  // the matching entry, ASCII letters lowered
    bool operator==(const Match&) const = default;
  };
  struct SearchResult {
    std::vector<std::string> blockedBy;  // labels of the lists that block the host, in scan order
    std::vector<Match> matches;
    bool operator==(const SearchResult&) const = default;
  };
  struct Labelled {
    std::string label;
    std::filesystem::path file;
  };

  static constexpr std::string_view customLabel = "Custom";
  // How many entries of one list are read between two looks at the stop token.
  static constexpr std::size_t cancelStride = 16'384;

  // The index of every entry of the files (in order) and every custom domain the normaliser keeps.
  static BuildResult build(const std::vector<std::filesystem::path>& files, const std::vector<std::string>& custom);

  // The whole file mapped read-only, as bytes; missing or unreadable as the build tells them.
  // The mapping lives as long as the returned owner.
  struct Mapped {
    std::shared_ptr<const void> owner;
    std::string_view bytes;
  };
  static std::variant<Mapped, Missing, Unreadable> mapFile(const std::filesystem::path& file);

  // Which lists block `host` (its name or a parent of two or more labels is an entry; a hash
  // collision alone never names a list) and up to `limit` entries containing `text`, the custom
  // domains first. Stops at once, with what it found so far, when `stop` is requested.
  static SearchResult search(const std::vector<Labelled>& files, const std::vector<std::string>& custom,
                             std::string_view host, std::string_view text, std::size_t limit,
                             std::stop_token stop = {});
};

}  // namespace corvane
