#include "corvane/shared/hosts/HostsRecords.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "corvane/shared/hosts/HostsText.hpp"

namespace corvane {

namespace {

bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isValidHostname(std::string_view name) {
  if (name.empty() || name.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    const std::string_view label =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (!std::ranges::all_of(label, [](char c) { return isAsciiAlphanumeric(c) || c == '-'; })) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string lineNumber(std::int64_t index) {
  // Index plus one without overflow: the largest index shows as itself plus one in unsigned form.
  if (index == INT64_MAX) return "9223372036854775808";
  return std::to_string(index + 1);
}

}  // namespace

std::string HostsEntry::lineText() const {
  std::string line = enabled ? "" : "# ";
  line += address;
  line += '\t';
  for (std::size_t i = 0; i < hostnames.size(); ++i) {
    if (i) line += ' ';
    line += hostnames[i];
  }
  if (comment && !comment->empty()) line += "  # " + *comment;
  return line;
}

std::optional<HostsEntry> HostsEntry::fromLine(std::string_view line) {
  std::string_view rest = hosts_text::trimmed(line);
  bool enabled = true;
  if (rest.starts_with('#')) {
    enabled = false;
    const std::size_t body = rest.find_first_not_of("# \t");
    rest = body == std::string_view::npos ? std::string_view() : rest.substr(body);
  }
  std::optional<std::string> comment;
  std::string_view body = rest;
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    body = rest.substr(0, hash);
    const std::string_view text = hosts_text::trimmed(rest.substr(hash + 1));
    if (!text.empty()) comment = std::string(text);
  }
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t start = body.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(body.find_first_of(" \t", start), body.size());
    fields.emplace_back(body.substr(start, end - start));
    at = end;
  }
  if (fields.size() < 2) return std::nullopt;
  HostsEntry entry{fields.front(), std::vector<std::string>(fields.begin() + 1, fields.end()), comment, enabled};
  if (HostsValidator::validate(entry)) return std::nullopt;
  return entry;
}

bool HostsValidator::isValidAddress(std::string_view address) {
  if (address.empty() || hosts_text::characterCount(address) > 64 || hosts_text::hasControlCharacter(address)) {
    return false;
  }
  const std::string text(address);
  unsigned char bytes[16];
  if (::inet_pton(AF_INET, text.c_str(), bytes) == 1) return true;
  if (const std::size_t percent = text.find('%'); percent != std::string::npos) {
    const std::string zone = text.substr(percent + 1);
    if (zone.empty() || !std::ranges::all_of(zone, isAsciiAlphanumeric)) return false;
    return ::inet_pton(AF_INET6, text.substr(0, percent).c_str(), bytes) == 1;
  }
  return ::inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

std::optional<HostsValidationError> HostsValidator::validate(const HostsEntry& entry) {
  using K = HostsValidationError::Kind;
  if (!isValidAddress(entry.address)) return HostsValidationError{K::badAddress, entry.address};
  if (entry.hostnames.empty()) return HostsValidationError{K::noHostnames};
  if (entry.hostnames.size() > hosts_limits::hostnamesPerLine) return HostsValidationError{K::tooManyHostnames};
  for (const std::string& name : entry.hostnames) {
    if (!isValidHostname(name)) return HostsValidationError{K::badHostname, name};
  }
  if (entry.comment && (hosts_text::characterCount(*entry.comment) > hosts_limits::commentCharacters ||
                        hosts_text::hasControlCharacter(*entry.comment))) {
    return HostsValidationError{K::badComment};
  }
  return std::nullopt;
}

std::string HostsValidationError::message() const {
  switch (kind) {
    case Kind::badAddress: return "\"" + text + "\" is not an IPv4 or IPv6 address.";
    case Kind::badHostname: return "\"" + text + "\" is not a valid hostname.";
    case Kind::lineChanged: return "Line " + lineNumber(index) + " changed since it was read. Reload and try again.";
    case Kind::lineLocked:
      return "Line " + lineNumber(index) + " belongs to the system or another tool and is read only.";
    case Kind::notAnEntry: return "Line " + lineNumber(index) + " is not a hosts entry.";
    case Kind::duplicateEdit: return "Line " + lineNumber(index) + " was edited twice in one request.";
    case Kind::noHostnames: return "An entry needs at least one hostname.";
    case Kind::tooManyHostnames:
      return "One line can hold at most " + std::to_string(hosts_limits::hostnamesPerLine) + " hostnames.";
    case Kind::badComment:
      return "Comments must be one line of plain text, at most " + std::to_string(hosts_limits::commentCharacters) +
             " characters.";
    case Kind::tooManyEntries:
      return "The Corvane block can hold at most " + std::to_string(hosts_limits::managedEntries) + " entries.";
    case Kind::fileChanged: return "The hosts file changed since it was read. Reload and try again.";
  }
  return "The hosts change was refused.";
}

std::string HostsBackupInfo::backupName(Date date) {
  // To the nearest millisecond: a time read back from a name gives the same name again.
  const auto totalMillis = static_cast<long long>(std::llround(date.unixTime() * 1000.0));
  const long long wholeMillis = totalMillis >= 0 ? totalMillis / 1000 : (totalMillis - 999) / 1000;
  const auto whole = static_cast<std::time_t>(wholeMillis);
  const int millis = static_cast<int>(totalMillis - wholeMillis * 1000);
  std::tm parts{};
  ::gmtime_r(&whole, &parts);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
  return std::string(prefix) + stamp + std::string(suffix);
}

bool HostsBackupInfo::isBackupName(std::string_view name) {
  if (name.size() != 29 || !name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  return std::ranges::all_of(name.substr(6, 19), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

std::optional<Date> HostsBackupInfo::dateFromBackupName(std::string_view name) {
  if (!isBackupName(name)) return std::nullopt;
  const std::string_view stamp = name.substr(6, 19);
  if (stamp[8] != '-' || stamp[15] != '-') return std::nullopt;
  auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      if (stamp[i] < '0' || stamp[i] > '9') return std::nullopt;
      value = value * 10 + (stamp[i] - '0');
    }
    return value;
  };
  const auto year = number(0, 4), month = number(4, 2), day = number(6, 2);
  const auto hour = number(9, 2), minute = number(11, 2), second = number(13, 2), millis = number(16, 3);
  if (!year || !month || !day || !hour || !minute || !second || !millis) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  if (*day > days[*month - 1] || (*month == 2 && *day == 29 && !leap)) return std::nullopt;
  std::tm parts{};
  parts.tm_year = *year - 1900;
  parts.tm_mon = *month - 1;
  parts.tm_mday = *day;
  parts.tm_hour = *hour;
  parts.tm_min = *minute;
  parts.tm_sec = *second;
  const std::time_t whole = ::timegm(&parts);
  return Date::fromUnix(static_cast<double>(whole) + *millis / 1000.0);
}

std::vector<std::string> HostsBackupInfo::namesToPrune(const std::vector<std::string>& names, std::size_t keep) {
  std::vector<std::string> backups;
  for (const std::string& name : names)
    if (isBackupName(name)) backups.push_back(name);
  std::ranges::sort(backups);
  if (backups.size() <= keep) return {};
  backups.resize(backups.size() - keep);
  return backups;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<HostsEntry>::write(const HostsEntry& entry, DateForm) {
  Value v = Value::object();
  v["address"] = entry.address;
  v["hostnames"] = entry.hostnames;
  if (entry.comment) v["comment"] = *entry.comment;
  v["enabled"] = entry.enabled;
  return v;
}

HostsEntry Codec<HostsEntry>::read(const Reader& r, DateForm) {
  HostsEntry entry;
  entry.address = r.string("address");
  entry.hostnames =
      readList(r.array("hostnames"), r.describe("hostnames"), [](const Value& item, const std::string& name) {
        if (!item.is_string()) Reader::wrongType(name, "a text", item);
        return item.get<std::string>();
      });
  entry.comment = r.optionalString("comment");
  entry.enabled = r.boolean("enabled");
  return entry;
}

Value Codec<HostsUserEdit>::write(const HostsUserEdit& edit, DateForm form) {
  Value v = Value::object();
  v["index"] = edit.index;
  v["original"] = edit.original;
  Value action = Value::object();
  if (const auto* set = std::get_if<HostsUserEdit::SetEnabled>(&edit.action)) {
    action["setEnabled"] = Value{{"_0", set->enabled}};
  } else if (const auto* replace = std::get_if<HostsUserEdit::Replace>(&edit.action)) {
    action["replace"] = Value{{"_0", Codec<HostsEntry>::write(replace->entry, form)}};
  } else {
    action["remove"] = Value::object();
  }
  v["action"] = std::move(action);
  return v;
}

HostsUserEdit Codec<HostsUserEdit>::read(const Reader& r, DateForm form) {
  HostsUserEdit edit;
  edit.index = r.integer<std::int64_t>("index");
  edit.original = r.string("original");
  const Reader action = r.object("action");
  int cases = 0;
  for (const char* key : {"setEnabled", "replace", "remove"}) cases += action.value().contains(key) ? 1 : 0;
  if (cases != 1) fail("Invalid number of keys found, expected one.");
  if (action.value().contains("setEnabled")) {
    edit.action = HostsUserEdit::SetEnabled{action.object("setEnabled").boolean("_0")};
  } else if (action.value().contains("replace")) {
    edit.action = HostsUserEdit::Replace{Codec<HostsEntry>::read(action.object("replace").object("_0"), form)};
  } else {
    (void)action.object("remove");
    edit.action = HostsUserEdit::Remove{};
  }
  return edit;
}

Value Codec<HostsChangeRequest>::write(const HostsChangeRequest& request, DateForm form) {
  Value v = Value::object();
  v["baseDigest"] = request.baseDigest;
  v["managed"] = writeRecords(request.managed, form);
  v["userEdits"] = writeRecords(request.userEdits, form);
  return v;
}

HostsChangeRequest Codec<HostsChangeRequest>::read(const Reader& r, DateForm form) {
  HostsChangeRequest request;
  request.baseDigest = r.string("baseDigest");
  request.managed = readRecords<HostsEntry>(r.array("managed"), r.describe("managed"), form);
  request.userEdits = readRecords<HostsUserEdit>(r.array("userEdits"), r.describe("userEdits"), form);
  return request;
}

Value Codec<HostsBackupInfo>::write(const HostsBackupInfo& info, DateForm form) {
  Value v = Value::object();
  v["name"] = info.name;
  v["date"] = date(info.date, form);
  v["lineCount"] = info.lineCount;
  return v;
}

HostsBackupInfo Codec<HostsBackupInfo>::read(const Reader& r, DateForm form) {
  return {r.string("name"), r.date("date", form), r.integer<std::int64_t>("lineCount")};
}

}  // namespace corvane::json

namespace corvane::json {

Value Codec<DNSHelperReply>::write(const DNSHelperReply& reply, DateForm) {
  Value v = Value::object();
  v["ok"] = reply.ok;
  if (reply.message) v["message"] = *reply.message;
  if (reply.digest) v["digest"] = *reply.digest;
  return v;
}

DNSHelperReply Codec<DNSHelperReply>::read(const Reader& r, DateForm) {
  return {r.boolean("ok"), r.optionalString("message"), r.optionalString("digest")};
}

}  // namespace corvane::json
