#pragma once
// The text of /etc/hosts as lines: which are entries, which belong to the system or to another
// tool, and where the block this system manages stands. Lines outside the block are written back
// as read (LF line ends); the block is rebuilt whole where it stood, or at the end; user edits
// address lines by their place among the lines outside the block, so rebuilding it shifts none.
// No file is read or written here.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/shared/hosts/HostsRecords.hpp"

namespace corvane {

struct HostsFile {
  static constexpr std::string_view beginMarker = "# >>> Corvane";
  static constexpr std::string_view endMarker = "# <<< Corvane";
  static constexpr std::string_view beginLine = "# >>> Corvane managed block, edit in Corvane";
  static constexpr std::string_view endLine = "# <<< Corvane managed block";

  struct User {
    bool operator==(const User&) const = default;
  };
  struct System {
    bool operator==(const System&) const = default;
  };
  // A section another tool marked as its own ("# added by <tool>" up to "# end of section").
  struct OtherTool {
    std::string name;
    bool operator==(const OtherTool&) const = default;
  };
  using Origin = std::variant<User, System, OtherTool>;

  struct Line {
    // Without its LF and one trailing CR.
    std::string raw;
    std::optional<HostsEntry> entry;
    Origin origin = User{};
    bool operator==(const Line&) const = default;
  };

  std::vector<Line> lines;
  std::vector<HostsEntry> managed;
  // How many of `lines` precede the block; none without a block.
  std::optional<std::size_t> blockIndex;
  bool endsWithNewline = true;

  // The system's own names: an entry made only of them is the system's line.
  static bool isSystemHostname(std::string_view name);

  // Never fails.
  static HostsFile parse(std::string_view text);
  // A new file with the block replaced by `managed` and the edits made, or the first refusal;
  // this one is left as it is.
  std::expected<HostsFile, HostsValidationError> applying(const std::vector<HostsEntry>& managed,
                                                          const std::vector<HostsUserEdit>& userEdits) const;
  std::vector<std::string> outputLines() const;
  std::string render() const;

  bool operator==(const HostsFile&) const = default;
};

}  // namespace corvane
