#include "corvane/app/inspector/data/InspectorSearchIndex.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

namespace {

namespace Q = InspectorQuery;

bool compare(std::int64_t status, Q::Comparison comparison, std::int64_t number) {
  switch (comparison) {
    case Q::Comparison::equal: return status == number;
    case Q::Comparison::less: return status < number;
    case Q::Comparison::lessOrEqual: return status <= number;
    case Q::Comparison::greater: return status > number;
    case Q::Comparison::greaterOrEqual: return status >= number;
  }
  return false;
}

template <class Container>
void eraseFront(Container& container, std::size_t count) {
  container.erase(container.begin(), container.begin() + static_cast<std::ptrdiff_t>(count));
}

// Below this many unused texts a dictionary is never rebuilt: the rebuild would cost more than
// the search saves.
constexpr std::size_t fewUnused = 4096;

}  // namespace

std::string InspectorSearchIndex::foldedForContains(std::string_view text) { return foldedWithoutDiacritics(text); }

std::string InspectorSearchIndex::foldedForEquality(std::string_view text) { return foldedCase(text); }

// Columns.

std::uint32_t InspectorSearchIndex::Column::acquire(std::string_view raw) {
  if (const auto found = byRaw_.find(raw); found != byRaw_.end()) {
    Entry& entry = entries_[found->second];
    if (entry.uses++ == 0) --unused_;
    return found->second;
  }
  const std::string form = form_ == Form::contains ? foldedWithoutDiacritics(raw) : foldedCase(raw);
  const auto id = static_cast<std::uint32_t>(entries_.size());
  const auto added = byRaw_.emplace(std::string(raw), id).first;
  entries_.push_back({text_.size(), form.size(), 1, &added->first});
  text_ += form;
  text_.push_back('\0');
  return id;
}

void InspectorSearchIndex::Column::release(std::uint32_t id) {
  if (--entries_[id].uses == 0) ++unused_;
}

void InspectorSearchIndex::Column::clearSlots() {
  for (const std::uint32_t id : slots_) release(id);
  slots_.clear();
}

void InspectorSearchIndex::Column::append(std::string_view raw) { slots_.push_back(acquire(raw)); }

void InspectorSearchIndex::Column::replace(std::size_t slot, std::string_view raw) {
  // Most updates leave most fields as they were: one comparison, no look-up.
  if (*entries_[slots_[slot]].raw == raw) return;
  const std::uint32_t id = acquire(raw);
  release(slots_[slot]);
  slots_[slot] = id;
}

void InspectorSearchIndex::Column::dropFront(std::size_t count) {
  count = std::min(count, slots_.size());
  for (std::size_t i = 0; i < count; ++i) release(slots_[i]);
  eraseFront(slots_, count);
}

void InspectorSearchIndex::Column::compactIfSparse() {
  if (unused_ < fewUnused || unused_ * 2 < entries_.size()) return;
  std::vector<std::uint32_t> renumbered(entries_.size(), 0);
  std::vector<Entry> kept;
  kept.reserve(entries_.size() - unused_);
  std::string text;
  for (std::size_t id = 0; id < entries_.size(); ++id) {
    const Entry& entry = entries_[id];
    if (entry.uses == 0) continue;
    renumbered[id] = static_cast<std::uint32_t>(kept.size());
    kept.push_back({text.size(), entry.length, entry.uses, entry.raw});
    text.append(text_, entry.offset, entry.length + 1);
  }
  for (auto it = byRaw_.begin(); it != byRaw_.end();) {
    if (entries_[it->second].uses == 0) {
      it = byRaw_.erase(it);
    } else {
      it->second = renumbered[it->second];
      ++it;
    }
  }
  for (std::uint32_t& id : slots_) id = renumbered[id];
  entries_ = std::move(kept);
  text_ = std::move(text);
  unused_ = 0;
}

std::optional<std::uint32_t> InspectorSearchIndex::Column::find(std::string_view raw) const {
  const auto found = byRaw_.find(raw);
  if (found == byRaw_.end() || entries_[found->second].uses == 0) return std::nullopt;
  return found->second;
}

InspectorSearchIndex::Flags InspectorSearchIndex::Column::entriesContaining(std::string_view needle) const {
  Flags flags(entries_.size(), needle.empty() ? 1 : 0);
  if (needle.empty() || entries_.empty()) return flags;
  const char* const start = text_.data();
  const std::size_t size = text_.size();
  std::size_t from = 0;
  std::size_t e = 0;
  const std::size_t count = entries_.size();
  // Whether entry i ends before position p (its NUL sits at offset + length).
  std::size_t p = 0;
  const auto endsBefore = [&](std::size_t i) { return entries_[i].offset + entries_[i].length < p; };
  // One or two bytes: the C library's search (memchr at heart) is fastest. Longer: a
  // Boyer-Moore-Horspool table made once, where memmem would set up its own at each of the many
  // calls a common needle makes (one per entry holding it).
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
  const bool shortNeedle = needle.size() <= 2;
  while (from < size) {
    const char* hit = shortNeedle
                          ? static_cast<const char*>(memmem(start + from, size - from, needle.data(), needle.size()))
                          : searcher(start + from, start + size).first;
    if (hit == nullptr || hit == start + size) break;
    p = static_cast<std::size_t>(hit - start);
    // Hits come in order: gallop forward from the last entry to the one holding p.
    if (endsBefore(e)) {
      std::size_t low = e + 1;
      std::size_t step = 1;
      std::size_t high = low;
      while (high < count && endsBefore(high)) {
        low = high + 1;
        high = low + step;
        step *= 2;
      }
      high = std::min(high, count);
      e = static_cast<std::size_t>(
          std::partition_point(entries_.begin() + static_cast<std::ptrdiff_t>(low),
                               entries_.begin() + static_cast<std::ptrdiff_t>(high),
                               [&](const Entry& entry) { return entry.offset + entry.length < p; }) -
          entries_.begin());
    }
    if (e >= count) break;
    const Entry& entry = entries_[e];
    if (p >= entry.offset && p + needle.size() <= entry.offset + entry.length) {
      // Found in this entry: the search goes on in the next one.
      flags[e] = 1;
      ++e;
      if (e >= count) break;
      from = entries_[e].offset;
    } else {
      // The hit runs over the entry's end (a needle holding a NUL): look again just after it.
      from = p + 1;
    }
  }
  return flags;
}

InspectorSearchIndex::Flags InspectorSearchIndex::Column::entriesEqualTo(std::string_view folded) const {
  Flags flags(entries_.size(), 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    flags[i] =
        entry.length == folded.size() && std::memcmp(text_.data() + entry.offset, folded.data(), entry.length) == 0;
  }
  return flags;
}

void InspectorSearchIndex::Column::gather(const Flags& entries, Flags& out) const {
  const std::uint8_t* flags = entries.data();
  const std::size_t n = slots_.size();
  for (std::size_t slot = 0; slot < n; ++slot) out[slot] |= flags[slots_[slot]];
}

void InspectorSearchIndex::Column::gatherEqual(std::uint32_t id, Flags& out) const {
  const std::size_t n = slots_.size();
  for (std::size_t slot = 0; slot < n; ++slot) out[slot] |= static_cast<std::uint8_t>(slots_[slot] == id);
}

// The index.

InspectorSearchIndex::InspectorSearchIndex() = default;

void InspectorSearchIndex::clearSlots() {
  for (Column* column : {&host_, &path_, &appName_, &appIdentifier_, &method_, &statusWord_, &type_}) {
    column->clearSlots();
  }
  status_.clear();
  hasStatus_.clear();
  rawPort_.clear();
  ids_.clear();
  sequences_.clear();
}

void InspectorSearchIndex::compact() {
  for (Column* column : {&host_, &path_, &appName_, &appIdentifier_, &method_, &statusWord_, &type_}) {
    column->compactIfSparse();
  }
}

void InspectorSearchIndex::append(const InspectorSession& session) {
  const Q::Subject s = Q::subject(session);
  host_.append(s.host);
  path_.append(s.path);
  appName_.append(s.appName);
  appIdentifier_.append(s.appIdentifier);
  method_.append(s.method);
  statusWord_.append(s.statusWord);
  type_.append(s.type);
  status_.push_back(s.status.value_or(0));
  hasStatus_.push_back(s.status.has_value());
  rawPort_.push_back(session.raw ? static_cast<std::int32_t>(session.remote.port) : -1);
  ids_.push_back(session.id);
  sequences_.push_back(session.sequence);
}

void InspectorSearchIndex::replace(std::size_t slot, const InspectorSession& session) {
  if (slot >= size()) return;
  const Q::Subject s = Q::subject(session);
  host_.replace(slot, s.host);
  path_.replace(slot, s.path);
  appName_.replace(slot, s.appName);
  appIdentifier_.replace(slot, s.appIdentifier);
  method_.replace(slot, s.method);
  statusWord_.replace(slot, s.statusWord);
  type_.replace(slot, s.type);
  status_[slot] = s.status.value_or(0);
  hasStatus_[slot] = s.status.has_value();
  rawPort_[slot] = session.raw ? static_cast<std::int32_t>(session.remote.port) : -1;
  ids_[slot] = session.id;
  sequences_[slot] = session.sequence;
  // Updates leave texts behind (a path per session at a busy capture's pace).
  for (Column* column : {&host_, &path_, &appName_, &appIdentifier_, &method_, &statusWord_, &type_}) {
    column->compactIfSparse();
  }
}

void InspectorSearchIndex::dropFront(std::size_t count) {
  count = std::min(count, size());
  if (count == 0) return;
  for (Column* column : {&host_, &path_, &appName_, &appIdentifier_, &method_, &statusWord_, &type_}) {
    column->dropFront(count);
    column->compactIfSparse();
  }
  eraseFront(status_, count);
  eraseFront(hasStatus_, count);
  eraseFront(rawPort_, count);
  eraseFront(ids_, count);
  eraseFront(sequences_, count);
}

std::size_t InspectorSearchIndex::dictionaryEntries() const {
  std::size_t total = 0;
  for (const Column* column : {&host_, &path_, &appName_, &appIdentifier_, &method_, &statusWord_, &type_}) {
    total += column->entries();
  }
  return total;
}

InspectorSearchIndex::Flags InspectorSearchIndex::termFlags(const Q::Term& term) const {
  using C = Q::Term::Case;
  Flags out(size(), 0);
  const auto containing = [&](std::initializer_list<const Column*> columns) {
    const std::string needle = foldedForContains(term.value);
    for (const Column* column : columns) column->gather(column->entriesContaining(needle), out);
  };
  const auto equalTo = [&](const Column& column) {
    column.gather(column.entriesEqualTo(foldedForEquality(term.value)), out);
  };
  switch (term.kind) {
    case C::text: containing({&host_, &path_, &appName_, &appIdentifier_}); break;
    case C::host: containing({&host_}); break;
    case C::app: containing({&appName_, &appIdentifier_}); break;
    case C::path: containing({&path_}); break;
    case C::method: equalTo(method_); break;
    case C::type: equalTo(type_); break;
    case C::statusWord: equalTo(statusWord_); break;
    case C::status:
      for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = hasStatus_[i] && compare(status_[i], term.compared, term.number);
      }
      break;
    case C::statusClass:
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = hasStatus_[i] && status_[i] / 100 == term.number;
      break;
    case C::negation:
      if (term.inner.empty()) break;
      out = termFlags(term.inner.front());
      for (std::uint8_t& flag : out) flag ^= 1;
      break;
  }
  return out;
}

InspectorSearchIndex::Flags InspectorSearchIndex::matching(const Q::Query& query) const {
  if (query.groups.empty()) return Flags(size(), 1);
  Flags kept(size(), 0);
  for (const std::vector<Q::Term>& group : query.groups) {
    Flags all;
    for (const Q::Term& term : group) {
      Flags flags = termFlags(term);
      if (all.empty()) {
        all = std::move(flags);
      } else {
        for (std::size_t i = 0; i < all.size(); ++i) all[i] &= flags[i];
      }
    }
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] |= all[i];
  }
  return kept;
}

InspectorSearchIndex::Flags InspectorSearchIndex::withAppKey(std::string_view key) const {
  Flags out(size(), 0);
  if (const std::optional<std::uint32_t> id = appIdentifier_.find(key)) appIdentifier_.gatherEqual(*id, out);
  return out;
}

InspectorSearchIndex::Flags InspectorSearchIndex::withHostText(std::string_view host) const {
  Flags out(size(), 0);
  if (const std::optional<std::uint32_t> id = host_.find(host)) host_.gatherEqual(*id, out);
  return out;
}

InspectorSearchIndex::Flags InspectorSearchIndex::withRawPort(std::uint16_t port) const {
  Flags out(size(), 0);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = rawPort_[i] == static_cast<std::int32_t>(port);
  return out;
}

}  // namespace corvane
