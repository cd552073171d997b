#include "corvane/app/shell/CrashReport.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <memory>

#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {

namespace {

constexpr std::array<std::string_view, 5> logExtensions{"ips", "crash", "hang", "spin", "diag"};
constexpr std::array<std::string_view, 3> programNames{"Corvane", "quillot.corvane", "corvanectl"};
constexpr std::array<char, 3> separators{'-', '_', '.'};

bool hasLogExtension(const std::filesystem::path& name) {
  std::string extension = name.extension().string();
  if (extension.empty()) return false;
  extension = lowercased(extension.substr(1));
  return std::find(logExtensions.begin(), logExtensions.end(), extension) != logExtensions.end();
}

bool isProductLog(std::string_view name) {
  for (std::string_view program : programNames) {
    if (name.size() <= program.size() || !name.starts_with(program)) continue;
    if (std::find(separators.begin(), separators.end(), name[program.size()]) != separators.end()) return true;
  }
  return false;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string result;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start);
    result.append(to);
    start = at + from.size();
  }
  result.append(text, start);
  text = std::move(result);
}

std::size_t characterCount(std::string_view utf8) {
  return static_cast<std::size_t>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size())).countChar32());
}

// Replaces every match of `pattern` in `text`; a pattern ICU refuses changes nothing.
void replaceMatches(icu::UnicodeString& text, const icu::UnicodeString& pattern, std::uint32_t flags,
                    const icu::UnicodeString& replacement) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, flags, status));
  if (U_FAILURE(status)) return;
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
  if (U_FAILURE(status)) return;
  icu::UnicodeString replaced = matcher->replaceAll(replacement, status);
  if (U_SUCCESS(status)) text = replaced;
}

icu::UnicodeString unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size()));
}

std::string reportDate(Date date) { return iso8601Text(date); }

// A regular file of this account's or root's: what a crash folder may contribute to a report.
bool attachable(const struct ::stat& info) {
  return S_ISREG(info.st_mode) && (info.st_uid == ::geteuid() || info.st_uid == 0);
}

}  // namespace

std::vector<CrashReport::Candidate> CrashReport::selectCandidates(const std::vector<Candidate>& all, Date now) {
  std::vector<Candidate> kept;
  for (const Candidate& candidate : all) {
    const std::filesystem::path name = candidate.url.filename();
    if (!hasLogExtension(name) || !isProductLog(name.string())) continue;
    if (now - candidate.modified > ageLimit) continue;
    kept.push_back(candidate);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
  if (kept.size() > maximumAttachments) kept.resize(maximumAttachments);
  return kept;
}

std::string CrashReport::redact(std::string_view text, std::string_view home, std::string_view user,
                                const std::vector<std::string>& hostNames) {
  std::string result(text);
  if (!home.empty() && home != "/") replaceAll(result, home, "~");
  if (characterCount(user) > 2) {
    // The account's home folder under either convention, also where it differs from `home`.
    replaceAll(result, "/Users/" + std::string(user), "~");
    replaceAll(result, "/home/" + std::string(user), "~");
  }

  std::vector<std::string> names;
  for (const std::string& name : hostNames) {
    names.push_back(name);
    if (name.size() > 6 && name.ends_with(".local")) names.push_back(name.substr(0, name.size() - 6));
  }
  std::erase_if(names, [](const std::string& name) { return characterCount(name) <= 2; });
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return characterCount(a) > characterCount(b); });

  icu::UnicodeString redacted = unicode(result);
  for (const std::string& name : names) {
    replaceMatches(redacted, unicode(name), UREGEX_LITERAL | UREGEX_CASE_INSENSITIVE, u"HOST");
  }
  static const char16_t* const patterns[] = {
      u"(\"deviceIdentifierForVendor\"\\s*:\\s*\")[^\"]*",
      u"(\"crashReporterKey\"\\s*:\\s*\")[^\"]*",
      u"(Beta Identifier:\\s*)\\S+",
      u"(Crash Reporter Key:\\s*)\\S+",
  };
  for (const char16_t* pattern : patterns) replaceMatches(redacted, icu::UnicodeString(pattern), 0, u"$1REDACTED");
  std::string out;
  redacted.toUTF8String(out);
  return out;
}

std::string CrashReport::render(Date now, const EnvironmentRows& environment, std::optional<Date> appCrashedAt,
                                const std::optional<CrashWatchStatus>& status,
                                const std::vector<Attachment>& attachments) {
  std::vector<std::string> lines;
  lines.emplace_back("Corvane problem report");
  lines.push_back("Created: " + reportDate(now));
  lines.emplace_back();
  lines.emplace_back("== Environment");
  for (const auto& [label, value] : environment) lines.push_back(label + ": " + value);
  lines.emplace_back();
  lines.emplace_back("== Watchdog");
  if (appCrashedAt) {
    lines.push_back("Previous app run ended without a clean quit (detected " + reportDate(*appCrashedAt) + ")");
  }
  if (!status) {
    lines.emplace_back("Filter did not answer");
  } else {
    lines.push_back("Response when Corvane stops: " + std::string(text(status->response)));
    lines.push_back(std::string("Crash block: ") + (status->blocking.value_or(false) ? "on" : "off"));
    lines.push_back(std::string("Crash loop: ") + (status->safeMode ? "yes" : "no"));
    lines.push_back("Filter build " + status->filterBuild + ", started " + reportDate(status->filterStarted));
    for (const WatchdogIncident& incident : status->incidents) {
      lines.push_back(reportDate(incident.date) + " " + std::string(text(incident.kind)) +
                      (incident.locked ? " (network blocked)" : ""));
    }
    if (status->incidents.empty()) lines.emplace_back("No incidents recorded");
  }
  lines.emplace_back();
  lines.push_back("== Diagnostic reports (" + std::to_string(attachments.size()) + ")");
  for (const Attachment& attachment : attachments) {
    lines.emplace_back();
    lines.push_back("--- " + attachment.name);
    if (attachment.note) lines.push_back(*attachment.note);
    if (attachment.contents) lines.push_back(*attachment.contents);
  }
  std::string joined;
  for (const std::string& line : lines) {
    joined += line;
    joined += '\n';
  }
  return joined;
}

std::string CrashReport::fileName(Date now) {
  const std::time_t seconds = static_cast<std::time_t>(std::floor(now.unixTime()));
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &parts);
  return std::string(fileNamePrefix) + stamp + ".txt";
}

std::string CrashReport::decodeUTF8(std::string_view bytes) {
  std::string out;
  unicode(bytes).toUTF8String(out);
  return out;
}

CrashReport::Attachment CrashReport::attach(const std::filesystem::path& file, std::string_view home,
                                            std::string_view user, const std::vector<std::string>& hostNames) {
  Attachment attachment;
  attachment.name = redact(file.string(), home, user, hostNames);
  // A link or a device planted in a crash folder must not make the report carry what it points
  // to: the last part is never followed, and only a regular file of this account or root's is read.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  struct ::stat opened {};
  if (fd >= 0 && (::fstat(fd, &opened) != 0 || !attachable(opened))) {
    ::close(fd);
    attachment.note = unreadableNote;
    return attachment;
  }
  if (fd < 0) {
    attachment.note = unreadableNote;
    return attachment;
  }
  const std::string bytes = readAtMost(fd, readLimit, Overlong::cut).value_or(std::string());
  ::close(fd);
  if (bytes.size() == readLimit) attachment.note = truncatedNote;
  attachment.contents = redact(decodeUTF8(bytes), home, user, hostNames);
  return attachment;
}

std::vector<CrashReport::Candidate> CrashReport::gather(const std::vector<std::filesystem::path>& folders) {
  std::vector<Candidate> found;
  for (const std::filesystem::path& folder : folders) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) continue;
    for (const std::filesystem::directory_entry& entry : entries) {
      struct ::stat info {};
      if (::lstat(entry.path().c_str(), &info) != 0 || !attachable(info)) continue;
      found.push_back(Candidate{entry.path(), Date::fromUnix(static_cast<double>(info.st_mtim.tv_sec) +
                                                             static_cast<double>(info.st_mtim.tv_nsec) / 1e9)});
    }
  }
  return found;
}

}  // namespace corvane
