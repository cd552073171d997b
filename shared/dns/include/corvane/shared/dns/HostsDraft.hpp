#pragma once
// The application's draft of a hosts change: the file as last read, the entries wanted in the
// managed block, and at most one pending edit per line outside it. It tells what a line will hold,
// makes the request sent to the DNS helper, and builds the edited file with the helper's own rules
// so the user sees refusals and a preview before anything is sent. The editing operations ignore
// an index outside `base` or a line without an entry; a line another tool owns is refused only when
// the draft is built. A plain value.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/hosts/HostsFile.hpp"
#include "corvane/shared/hosts/HostsRecords.hpp"

namespace corvane {

struct HostsDraft {
  HostsFile base;
  std::vector<HostsEntry> managed;
  // By line index into base.lines; a line whose wanted state is its state in base has none.
  std::map<std::int64_t, HostsUserEdit::Action> edits;

  // The draft of a file as read: its own managed entries, no edits.
  static HostsDraft of(HostsFile base);

  void setEnabled(bool enabled, std::int64_t index);
  void remove(std::int64_t index);
  void replace(std::int64_t index, HostsEntry entry);
  // What the line will hold once the draft is applied; none for a removal or a line without one.
  std::optional<HostsEntry> line(std::int64_t index) const;
  // The managed entries and one edit per pending line within base, in ascending index order.
  HostsChangeRequest request(std::string baseDigest) const;
  // The edited file, or the first refusal; nothing is written.
  std::expected<HostsFile, HostsValidationError> build() const;

  // Free text of host names as names: split at Unicode white space and commas, lower-cased,
  // duplicates kept.
  static std::vector<std::string> hostnames(std::string_view text);

  bool operator==(const HostsDraft&) const = default;

 private:
  const HostsEntry* baseEntry(std::int64_t index) const;
};

}  // namespace corvane
