#pragma once
// The problem report's pure parts: which crash logs are attached, how the owner's identifying
// details are taken out of them, and the report's text. Any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/records/CrashWatch.hpp"

namespace corvane {

struct CrashReport {
  static constexpr double ageLimit = 1'209'600;  // 14 days, in seconds
  static constexpr std::size_t maximumAttachments = 6;
  static constexpr std::size_t readLimit = 262'144;
  static constexpr const char* truncatedNote = "Truncated to 256 KB.";
  static constexpr const char* unreadableNote = "Not readable by this account; attach it by hand if needed.";
  static constexpr const char* fileNamePrefix = "Corvane-report-";

  struct Candidate {
    std::filesystem::path url;
    // The modification date of the entry itself (a link is not followed).
    Date modified;
    bool operator==(const Candidate&) const = default;
  };

  struct Attachment {
    // The file's full path after redaction.
    std::string name;
    // Absent when the file could not be opened.
    std::optional<std::string> contents;
    std::optional<std::string> note;
    bool operator==(const Attachment&) const = default;
  };

  using EnvironmentRows = std::vector<std::pair<std::string, std::string>>;

  // The logs of the product's programs (by name and extension) at most 14 days older than `now`,
  // newest first (gathering order for equal dates), at most six.
  static std::vector<Candidate> selectCandidates(const std::vector<Candidate>& all, Date now);

  // `text` with the home folder as "~", the account's home under /Users/ or /home/ as "~" (names
  // longer than two characters), each computer name (and its form without ".local") as "HOST" in
  // any letter case, and device identifiers and crash-reporter keys as REDACTED.
  static std::string redact(std::string_view text, std::string_view home, std::string_view user,
                            const std::vector<std::string>& hostNames);

  static std::string render(Date now, const EnvironmentRows& environment, std::optional<Date> appCrashedAt,
                            const std::optional<CrashWatchStatus>& status, const std::vector<Attachment>& attachments);

  // "Corvane-report-20250115T103000.txt" for `now`, in UTC.
  static std::string fileName(Date now);

  // Reads at most readLimit bytes of `file` as an attachment, redacted with the same inputs.
  static Attachment attach(const std::filesystem::path& file, std::string_view home, std::string_view user,
                           const std::vector<std::string>& hostNames);

  // Every attachable entry of each folder (not followed if a link), in folder order, with its
  // modification date; a folder that cannot be listed gives nothing.
  static std::vector<Candidate> gather(const std::vector<std::filesystem::path>& folders);

  // The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
  static std::string decodeUTF8(std::string_view bytes);
};

}  // namespace corvane
