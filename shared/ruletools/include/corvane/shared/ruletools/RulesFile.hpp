#pragma once
// The rules export file and the import of one: a pretty-printed JSON array of rules with sorted keys,
// ISO 8601 dates and escaped slashes; the merge and replace of an import into the user's list; and
// every text that reports them. The caller's file chooser supplies the path: none means the user
// cancelled.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/shared/rules/Rule.hpp"
#include "corvane/shared/rules/RuleImport.hpp"
#include "corvane/shared/ruletools/RuleListClient.hpp"

namespace corvane {

// What the file choosers show (JSON files only; one file).
struct RulesFilePanel {
  std::string_view title;
  std::string_view confirmButton;
};
inline constexpr RulesFilePanel rulesExportPanel{"Export Rules", "Export"};
inline constexpr RulesFilePanel rulesImportPanel{"Import Rules", "Import"};
inline constexpr std::string_view rulesFileProposedName = "corvane-rules.json";

// The file's bytes for a list, in list order; fails only for a date that ISO 8601 text cannot hold.
json::Result<std::string> encodeRulesFile(const std::vector<Rule>& rules);
// A file's rules. Anything but an array of valid rules with ISO 8601 dates fails as a whole.
json::Result<std::vector<Rule>> decodeRulesFile(std::string_view text);

struct RulesExportOutcome {
  struct Written {
    std::int64_t count = 0;
    bool operator==(const Written&) const = default;
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };
  std::variant<Written, Failed, Cancelled> value;
  bool operator==(const RulesExportOutcome&) const = default;
};

struct RulesImportOutcome {
  struct Loaded {
    RuleImport pending;
    bool operator==(const Loaded&) const = default;
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };
  std::variant<Loaded, Failed, Cancelled> value;
  bool operator==(const RulesImportOutcome&) const = default;
};

// Writes the list to `destination` atomically (an existing file stays intact on failure). No
// destination, or an empty one, is a cancel.
RulesExportOutcome exportRules(const std::vector<Rule>& rules, const std::optional<std::filesystem::path>& destination);

// Reads and checks the file at `source`. A file whose every rule fails the host check fails; an
// empty array loads. No source, or an empty one, is a cancel.
RulesImportOutcome importRules(const std::optional<std::filesystem::path>& source);

// The same rules, in order, each with a new random id.
std::vector<Rule> withFreshIDs(std::vector<Rule> rules);

// The imported rules whose signature no existing rule has, with new ids. Two imported rules with the
// same new signature are both taken.
std::vector<Rule> rulesToMerge(const std::vector<Rule>& imported, const std::vector<Rule>& existing);

struct RulesImportReport {
  std::string title;
  std::string message;
  bool operator==(const RulesImportReport&) const = default;
};

// Merges into, or replaces, the client's current list (read now, not when the file was read) and
// hands the new list to the client even when a merge adds nothing.
RulesImportReport applyImport(RuleListClient& client, const RuleImport& pending, bool merge);

// Texts of the confirmation of a loaded import.
std::string importTitle(const std::optional<RuleImport>& pending);
std::string importMessage(const RuleImport& pending);
std::string replaceButtonTitle(std::int64_t existingCount);
std::string mergeButtonTitle(const RuleImport& pending, const std::vector<Rule>& existing);
inline constexpr std::string_view importCancelButtonTitle = "Cancel";

// "Wrote 3 rules to the file."
std::string exportWrittenMessage(std::int64_t count);

inline constexpr std::string_view rulesExportedTitle = "Rules exported";
inline constexpr std::string_view exportFailedTitle = "Export failed";
inline constexpr std::string_view importFailedTitle = "Import failed";
inline constexpr std::string_view rulesMergedTitle = "Rules merged";
inline constexpr std::string_view rulesReplacedTitle = "Rules replaced";

}  // namespace corvane
