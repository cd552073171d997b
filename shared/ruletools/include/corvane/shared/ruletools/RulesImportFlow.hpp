#pragma once
// The short-lived state that carries an import from the chosen file to the user's decision: the
// pending import shown in the confirmation dialog, and the notice that reports the outcome. Main
// thread only; the view that owns it draws the dialog and the alert.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/shared/rules/RuleImport.hpp"
#include "corvane/shared/rules/RulesNotice.hpp"
#include "corvane/shared/ruletools/RuleListClient.hpp"

namespace corvane {

class RulesImportFlow {
 public:
  // The confirmation dialog of a pending import: the destructive Replace first, then Merge, then Cancel.
  struct Confirmation {
    std::string title;
    std::string message;
    std::string replaceButton;
    std::string mergeButton;
    std::string cancelButton;
    bool operator==(const Confirmation&) const = default;
  };

  explicit RulesImportFlow(RuleListClient& client) : client_(client) {}

  // Reads the file the open panel chose (none: cancelled, nothing happens). Loaded: it becomes the
  // pending import. Failed: an "Import failed" notice and no pending import.
  void startImport(const std::optional<std::filesystem::path>& source);

  const std::optional<RuleImport>& pendingImport() const { return pendingImport_; }
  // The dialog's texts, counted against the client's list as it is now; none without a pending import.
  std::optional<Confirmation> confirmation() const;

  // Replace (merge false) or Merge (merge true) the pending import into the client's list, report it
  // in a notice and clear the pending import. Nothing without one.
  void confirm(bool merge);
  // Cancel, or any other dismissal of the dialog: the list stays as it was.
  void cancel() { pendingImport_.reset(); }

  const std::optional<RulesNotice>& notice() const { return notice_; }
  // "OK", or any other dismissal of the alert.
  void dismissNotice() { notice_.reset(); }

 private:
  RuleListClient& client_;
  std::optional<RuleImport> pendingImport_;
  std::optional<RulesNotice> notice_;
};

// The row that invites the user to import rules.
struct RulesImportEntryTexts {
  std::string_view title;
  std::string_view subtitle;
  bool raised = false;  // drawn raised while the list is empty
  bool operator==(const RulesImportEntryTexts&) const = default;
};
RulesImportEntryTexts rulesImportEntryTexts(bool ruleListEmpty);
inline constexpr std::string_view rulesImportEntryButtonTitle = "Import rules...";
inline constexpr std::string_view rulesImportEntryButtonSymbol = "square.and.arrow.down";
inline constexpr std::string_view rulesImportEntryAccessibilityLabel = "Import rules";

}  // namespace corvane
