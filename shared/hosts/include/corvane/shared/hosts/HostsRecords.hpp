#pragma once
// The values of the hosts feature that the application and the DNS helper share, and the checks
// every value passes before it reaches /etc/hosts: entries, the user's edits of single lines, the
// change request, backup names, and the refusals with their sentences. Both sides compile this
// one source, so a draft the application accepts is one the helper accepts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {

struct HostsEntry {
  // IPv4 or IPv6 as written; IPv6 may carry "%zone".
  std::string address;
  std::vector<std::string> hostnames;
  std::optional<std::string> comment;
  bool enabled = true;

  // The one-line form: "# " when disabled, the address, a TAB, the names, "  # comment".
  std::string lineText() const;
  // The entry a line holds, or none (a comment, a blank line, a line that fails the entry check).
  static std::optional<HostsEntry> fromLine(std::string_view line);

  bool operator==(const HostsEntry&) const = default;
};

struct HostsUserEdit {
  struct SetEnabled {
    bool enabled = true;
    bool operator==(const SetEnabled&) const = default;
  };
  struct Replace {
    HostsEntry entry;
    bool operator==(const Replace&) const = default;
  };
  struct Remove {
    bool operator==(const Remove&) const = default;
  };
  // Remove first: the one case without a member initialiser, so the variant has a default.
  using Action = std::variant<Remove, SetEnabled, Replace>;

  // The line's position among the lines outside the managed block, from 0.
  std::int64_t index = 0;
  // The line as the application read it: a different line there now means the file changed.
  std::string original;
  Action action;

  bool operator==(const HostsUserEdit&) const = default;
};

struct HostsChangeRequest {
  std::string baseDigest;
  std::vector<HostsEntry> managed;
  std::vector<HostsUserEdit> userEdits;
  bool operator==(const HostsChangeRequest&) const = default;
};

struct HostsBackupInfo {
  static constexpr std::string_view prefix = "hosts-";
  static constexpr std::string_view suffix = ".bak";

  std::string name;
  Date date;
  std::int64_t lineCount = 0;

  // "hosts-yyyyMMdd-HHmmss-SSS.bak", UTC to the millisecond, so names sort in time order.
  static std::string backupName(Date date);
  // The form alone: prefix, suffix, 29 characters, digits and dashes between.
  static bool isBackupName(std::string_view name);
  static std::optional<Date> dateFromBackupName(std::string_view name);
  // The backup names beyond the newest `keep`, oldest first; other names are never given.
  static std::vector<std::string> namesToPrune(const std::vector<std::string>& names, std::size_t keep);

  bool operator==(const HostsBackupInfo&) const = default;
};

struct HostsValidationError {
  enum class Kind {
    badAddress,
    badHostname,
    lineChanged,
    lineLocked,
    notAnEntry,
    duplicateEdit,
    noHostnames,
    tooManyHostnames,
    badComment,
    tooManyEntries,
    fileChanged,
  };
  Kind kind;
  // The address or host name of badAddress and badHostname.
  std::string text;
  // The line index of the line cases.
  std::int64_t index = 0;

  // The sentence the user reads; lines are numbered from 1.
  std::string message() const;
  bool operator==(const HostsValidationError&) const = default;
};

namespace hosts_limits {
inline constexpr std::size_t hostnamesPerLine = 32;
inline constexpr std::size_t commentCharacters = 200;
inline constexpr std::size_t managedEntries = 5000;
}  // namespace hosts_limits

struct HostsValidator {
  static bool isValidAddress(std::string_view address);
  // The first rule the entry breaks (address, names, comment; `enabled` is not checked).
  static std::optional<HostsValidationError> validate(const HostsEntry& entry);
};

}  // namespace corvane

namespace corvane::json {
template <>
struct Codec<HostsEntry> {
  static Value write(const HostsEntry&, DateForm);
  static HostsEntry read(const Reader&, DateForm);
};
template <>
struct Codec<HostsUserEdit> {
  static Value write(const HostsUserEdit&, DateForm);
  static HostsUserEdit read(const Reader&, DateForm);
};
template <>
struct Codec<HostsChangeRequest> {
  static Value write(const HostsChangeRequest&, DateForm);
  static HostsChangeRequest read(const Reader&, DateForm);
};
template <>
struct Codec<HostsBackupInfo> {
  static Value write(const HostsBackupInfo&, DateForm);
  static HostsBackupInfo read(const Reader&, DateForm);
};
}  // namespace corvane::json

namespace corvane {

// The DNS helper's answer to a change: a failure's sentence, or the digest of the hosts file
// after a hosts write or restore.
struct DNSHelperReply {
  bool ok = false;
  std::optional<std::string> message;
  std::optional<std::string> digest;

  static DNSHelperReply failure(std::string message) { return {false, std::move(message), std::nullopt}; }
  bool operator==(const DNSHelperReply&) const = default;
};

}  // namespace corvane

namespace corvane::json {
template <>
struct Codec<DNSHelperReply> {
  static Value write(const DNSHelperReply&, DateForm);
  static DNSHelperReply read(const Reader&, DateForm);
};
}  // namespace corvane::json
