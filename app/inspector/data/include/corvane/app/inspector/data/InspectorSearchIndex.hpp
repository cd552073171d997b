#pragma once
// What the session table's search and scope read of each row, kept apart from the sessions so a
// new query or scope over 100 000 rows reads a few compact columns instead of every session. Each
// text field of the search (host, path, program name, program identifier, method, status word,
// kind) is a column of small ids into a dictionary of its distinct texts, each text folded once,
// when it first comes, into one contiguous buffer: a free-text term is one substring search over
// that buffer, then one look-up per row. The status, the raw capture's port, the id and the
// sequence are plain columns. The folding is the search language's own (Unicode case folding,
// diacritics dropped for "contains", kept for "equals"), so the answers are those of
// InspectorQuery::Query::matches over each session's subject.
//
// Slots are positions: the store keeps one per row of its table, in the table's order. Main
// thread (one owner, no locking).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvane/app/inspector/data/InspectorQuery.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {

struct InspectorSession;

class InspectorSearchIndex {
 public:
  // One flag per slot, 1 where the session is kept.
  using Flags = std::vector<std::uint8_t>;

  InspectorSearchIndex();

  std::size_t size() const { return ids_.size(); }
  // Drops every slot; the dictionaries stay, so laying the same sessions out again folds nothing.
  void clearSlots();
  // Lets go of the texts no slot uses when they are most of a dictionary (replacing and dropping
  // slots does this by itself; a lay-out from scratch calls it at its end).
  void compact();
  void append(const InspectorSession& session);
  void replace(std::size_t slot, const InspectorSession& session);
  // Drops the first `count` slots (the oldest rows); the rest move to the front.
  void dropFront(std::size_t count);

  const Uuid& id(std::size_t slot) const { return ids_[slot]; }
  std::int64_t sequence(std::size_t slot) const { return sequences_[slot]; }

  // The slots whose session the query keeps (every slot for the empty query).
  Flags matching(const InspectorQuery::Query& query) const;
  // The slots whose program key (signing identifier, else path) is exactly `key`.
  Flags withAppKey(std::string_view key) const;
  // The slots whose host text (server name, else host name, else address) is exactly `host`.
  Flags withHostText(std::string_view host) const;
  // The slots of raw captures whose remote port is `port`.
  Flags withRawPort(std::uint16_t port) const;

  // How many distinct texts the dictionaries hold, live or waiting to be compacted away.
  std::size_t dictionaryEntries() const;

  // The search's folded forms: case folded, canonically decomposed without nonspacing marks
  // ("contains"), or case folded and composed ("equals, ignoring case").
  static std::string foldedForContains(std::string_view text);
  static std::string foldedForEquality(std::string_view text);

 private:
  // The distinct texts of one field, each folded once into `text_`, and each slot's text id.
  class Column {
   public:
    enum class Form : std::uint8_t { contains, equality };
    explicit Column(Form form) : form_(form) {}

    void clearSlots();
    void append(std::string_view raw);
    void replace(std::size_t slot, std::string_view raw);
    void dropFront(std::size_t count);
    // The id of the raw text as stored, none when no slot holds it.
    std::optional<std::uint32_t> find(std::string_view raw) const;
    // Per entry: whose folded text holds `folded` (contains form) or equals it (equality form).
    Flags entriesContaining(std::string_view folded) const;
    Flags entriesEqualTo(std::string_view folded) const;
    // Sets out[slot] where the slot's entry is flagged.
    void gather(const Flags& entries, Flags& out) const;
    void gatherEqual(std::uint32_t id, Flags& out) const;
    std::size_t entries() const { return entries_.size(); }
    // Rebuilds the dictionary from the texts still in use when most of it is unused.
    void compactIfSparse();

   private:
    struct Entry {
      std::size_t offset = 0;
      std::size_t length = 0;
      std::size_t uses = 0;
      // The raw text, the key in byRaw_ (whose nodes stay put).
      const std::string* raw = nullptr;
    };
    struct Hash {
      using is_transparent = void;
      std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::uint32_t acquire(std::string_view raw);
    void release(std::uint32_t id);

    Form form_;
    // Every entry's folded text followed by a NUL, in entry order.
    std::string text_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> byRaw_;
    std::size_t unused_ = 0;
    std::vector<std::uint32_t> slots_;
  };

  Flags termFlags(const InspectorQuery::Term& term) const;

  Column host_{Column::Form::contains};
  Column path_{Column::Form::contains};
  Column appName_{Column::Form::contains};
  Column appIdentifier_{Column::Form::contains};
  Column method_{Column::Form::equality};
  Column statusWord_{Column::Form::equality};
  Column type_{Column::Form::equality};
  // The response status, valid where hasStatus_ is 1.
  std::vector<std::int64_t> status_;
  std::vector<std::uint8_t> hasStatus_;
  // The remote port of a raw capture, -1 for every other session.
  std::vector<std::int32_t> rawPort_;
  std::vector<Uuid> ids_;
  std::vector<std::int64_t> sequences_;
};

}  // namespace corvane
