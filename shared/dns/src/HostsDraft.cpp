#include "corvane/shared/dns/HostsDraft.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <utility>

namespace corvane {
namespace {

std::string lowered(const std::string& piece) {
  bool ascii = true;
  for (char c : piece) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out = piece;
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::string out;
  icu::UnicodeString::fromUTF8(piece).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace

HostsDraft HostsDraft::of(HostsFile base) {
  HostsDraft draft;
  draft.managed = base.managed;
  draft.base = std::move(base);
  return draft;
}

const HostsEntry* HostsDraft::baseEntry(std::int64_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= base.lines.size()) return nullptr;
  const auto& entry = base.lines[static_cast<std::size_t>(index)].entry;
  return entry ? &*entry : nullptr;
}

void HostsDraft::setEnabled(bool enabled, std::int64_t index) {
  const HostsEntry* original = baseEntry(index);
  if (!original) return;
  const auto pending = edits.find(index);
  if (pending != edits.end()) {
    if (const auto* replacing = std::get_if<HostsUserEdit::Replace>(&pending->second)) {
      HostsEntry changed = replacing->entry;
      changed.enabled = enabled;
      if (changed == *original) {
        edits.erase(pending);
      } else {
        pending->second = HostsUserEdit::Replace{std::move(changed)};
      }
      return;
    }
  }
  if (enabled != original->enabled) {
    edits[index] = HostsUserEdit::SetEnabled{enabled};
  } else {
    edits.erase(index);
  }
}

void HostsDraft::remove(std::int64_t index) {
  if (!baseEntry(index)) return;
  edits[index] = HostsUserEdit::Remove{};
}

void HostsDraft::replace(std::int64_t index, HostsEntry entry) {
  const HostsEntry* original = baseEntry(index);
  if (!original) return;
  if (entry == *original) {
    edits.erase(index);
  } else {
    edits[index] = HostsUserEdit::Replace{std::move(entry)};
  }
}

std::optional<HostsEntry> HostsDraft::line(std::int64_t index) const {
  const HostsEntry* original = baseEntry(index);
  if (!original) return std::nullopt;
  const auto pending = edits.find(index);
  if (pending == edits.end()) return *original;
  if (const auto* replacing = std::get_if<HostsUserEdit::Replace>(&pending->second)) return replacing->entry;
  if (const auto* setting = std::get_if<HostsUserEdit::SetEnabled>(&pending->second)) {
    HostsEntry changed = *original;
    changed.enabled = setting->enabled;
    return changed;
  }
  return std::nullopt;
}

HostsChangeRequest HostsDraft::request(std::string baseDigest) const {
  HostsChangeRequest request;
  request.baseDigest = std::move(baseDigest);
  request.managed = managed;
  for (const auto& [index, action] : edits) {
    if (index < 0 || static_cast<std::size_t>(index) >= base.lines.size()) continue;
    request.userEdits.push_back({index, base.lines[static_cast<std::size_t>(index)].raw, action});
  }
  return request;
}

std::expected<HostsFile, HostsValidationError> HostsDraft::build() const {
  const HostsChangeRequest made = request("");
  return base.applying(made.managed, made.userEdits);
}

std::vector<std::string> HostsDraft::hostnames(std::string_view text) {
  std::vector<std::string> names;
  std::string piece;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 character = 0;
    U8_NEXT(bytes, offset, length, character);
    if (character == ',' || (character >= 0 && u_isUWhiteSpace(character))) {
      if (!piece.empty()) names.push_back(lowered(piece));
      piece.clear();
    } else {
      piece.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
  }
  if (!piece.empty()) names.push_back(lowered(piece));
  return names;
}

}  // namespace corvane
