#include "corvane/shared/hosts/HostsFile.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/hosts/HostsText.hpp"

namespace corvane {

bool HostsFile::isSystemHostname(std::string_view name) {
  // Debian's own defaults beside the two every system has.
  static constexpr std::array<std::string_view, 9> names{"localhost",       "broadcasthost", "localhost.localdomain",
                                                         "ip6-localhost",   "ip6-loopback",  "ip6-localnet",
                                                         "ip6-mcastprefix", "ip6-allnodes",  "ip6-allrouters"};
  return std::ranges::find(names, name) != names.end();
}

HostsFile HostsFile::parse(std::string_view text) {
  HostsFile file;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t lf = text.find('\n', start);
    std::string_view piece = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    pieces.emplace_back(piece);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  // CR LF counts as one character: a text ending so does not end with a lone LF.
  const bool endsWithLoneLF = text.ends_with('\n') && !text.ends_with("\r\n");
  file.endsWithNewline = text.empty() || endsWithLoneLF;
  if (file.endsWithNewline) pieces.pop_back();

  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::size_t end = none;
  for (std::size_t i = 0; i < pieces.size() && end == none; ++i) {
    if (hosts_text::trimmed(pieces[i]).starts_with(endMarker)) end = i;
  }
  std::size_t begin = none;
  if (end != none) {
    for (std::size_t i = end; i-- > 0;) {
      if (hosts_text::trimmed(pieces[i]).starts_with(beginMarker)) {
        begin = i;
        break;
      }
    }
  }

  std::optional<std::string> owner;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    if (begin != none && i >= begin && i <= end) {
      if (i == begin) file.blockIndex = file.lines.size();
      if (i != begin && i != end) {
        if (std::optional<HostsEntry> entry = HostsEntry::fromLine(piece)) file.managed.push_back(std::move(*entry));
      }
      continue;
    }
    const std::string_view trimmed = hosts_text::trimmed(piece);
    const std::string lower = lowercased(trimmed);
    if (lower.starts_with("# added by ")) {
      // The name as written: the same bytes after the 11 lower-cased ones for ASCII text.
      owner = std::string(hosts_text::trimmed(trimmed.substr(std::min<std::size_t>(11, trimmed.size()))));
      file.lines.push_back({piece, std::nullopt, OtherTool{*owner}});
      continue;
    }
    if (owner) {
      file.lines.push_back({piece, HostsEntry::fromLine(piece), OtherTool{*owner}});
      if (lower.starts_with("# end of section")) owner.reset();
      continue;
    }
    std::optional<HostsEntry> entry = HostsEntry::fromLine(piece);
    const bool system = entry && std::ranges::all_of(entry->hostnames, isSystemHostname);
    file.lines.push_back({piece, std::move(entry), system ? Origin{System{}} : Origin{User{}}});
  }
  return file;
}

std::expected<HostsFile, HostsValidationError> HostsFile::applying(const std::vector<HostsEntry>& managedEntries,
                                                                   const std::vector<HostsUserEdit>& userEdits) const {
  using K = HostsValidationError::Kind;
  if (managedEntries.size() > hosts_limits::managedEntries)
    return std::unexpected(HostsValidationError{K::tooManyEntries});
  for (const HostsEntry& entry : managedEntries) {
    if (std::optional<HostsValidationError> error = HostsValidator::validate(entry)) return std::unexpected(*error);
  }
  HostsFile result = *this;
  std::set<std::int64_t> seen;
  std::vector<std::size_t> removals;
  for (const HostsUserEdit& edit : userEdits) {
    const std::int64_t i = edit.index;
    if (!seen.insert(i).second) return std::unexpected(HostsValidationError{K::duplicateEdit, {}, i});
    if (i < 0 || static_cast<std::uint64_t>(i) >= lines.size()) {
      return std::unexpected(HostsValidationError{K::lineChanged, {}, i});
    }
    const Line& line = lines[static_cast<std::size_t>(i)];
    if (line.raw != edit.original) return std::unexpected(HostsValidationError{K::lineChanged, {}, i});
    if (!std::holds_alternative<User>(line.origin)) return std::unexpected(HostsValidationError{K::lineLocked, {}, i});
    if (!line.entry) return std::unexpected(HostsValidationError{K::notAnEntry, {}, i});
    Line& edited = result.lines[static_cast<std::size_t>(i)];
    if (const auto* set = std::get_if<HostsUserEdit::SetEnabled>(&edit.action)) {
      edited.entry->enabled = set->enabled;
      edited.raw = edited.entry->lineText();
    } else if (const auto* replace = std::get_if<HostsUserEdit::Replace>(&edit.action)) {
      if (std::optional<HostsValidationError> error = HostsValidator::validate(replace->entry)) {
        return std::unexpected(*error);
      }
      edited.entry = replace->entry;
      edited.raw = replace->entry.lineText();
    } else {
      removals.push_back(static_cast<std::size_t>(i));
    }
  }
  std::ranges::sort(removals, std::greater<>());
  for (std::size_t i : removals) {
    result.lines.erase(result.lines.begin() + static_cast<std::ptrdiff_t>(i));
    if (result.blockIndex && i < *result.blockIndex) --*result.blockIndex;
  }
  result.managed = managedEntries;
  return result;
}

std::vector<std::string> HostsFile::outputLines() const {
  std::vector<std::string> out;
  out.reserve(lines.size() + managed.size() + 2);
  for (const Line& line : lines) out.push_back(line.raw);
  if (managed.empty()) return out;
  std::vector<std::string> block{std::string(beginLine)};
  for (const HostsEntry& entry : managed) block.push_back(entry.lineText());
  block.emplace_back(endLine);
  const std::size_t at = std::min(blockIndex.value_or(out.size()), out.size());
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
  return out;
}

std::string HostsFile::render() const {
  const std::vector<std::string> out = outputLines();
  if (out.empty()) return "";
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) text += '\n';
    text += out[i];
  }
  if (endsWithNewline) text += '\n';
  return text;
}

}  // namespace corvane
