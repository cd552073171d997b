#pragma once
// The texts of the blocklists: the normaliser of typed and listed domains, the parser that turns a
// downloaded list (a hosts file or a plain list) into the stored list, and the reader of stored list
// files. Pure functions over bytes, safe on any thread; nothing here fails or throws on any input.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvane::blocklist_text {

// The one normaliser of a domain that is typed or listed: trims spaces and tabs, lowers ASCII
// letters, drops a scheme ("…://"), keeps the last word of a hosts-file line, cuts a path, query,
// fragment and port, drops a leading "*.". None for a single-label name, a name that begins or ends
// with ".", or one with a character outside a-z, 0-9, "." and "-" (so a non-ASCII letter too).
std::optional<std::string> hostname(std::string_view text);

// The stored form of a downloaded list: for each line that is not a comment ("#" or "!"), its last
// word with ASCII letters lowered, kept when it holds a "." and no "/"; then `extra` (lowered).
// Sorted ascending, each entry once.
std::vector<std::string> domainsFromListText(std::string_view text, std::span<const std::string> extra);

// The pieces of `text` between line ends (LF, CR, CR LF as one, VT, FF, U+0085, U+2028, U+2029),
// empty pieces dropped.
std::vector<std::string_view> splitLines(std::string_view text);
// The pieces of `text` between white space (ASCII and Unicode white space, line ends included),
// empty pieces dropped.
std::vector<std::string_view> splitWords(std::string_view text);

// The bytes of a list file: the entries joined by one line feed each, none after the last.
std::string lineData(std::span<const std::string> entries);

// Calls `visit(entry)` for each entry of stored list-file bytes: a line ends at every LF and every
// CR; each line is trimmed of spaces, tabs and CRs; empty lines are skipped; the entry is otherwise
// unchanged. Views into `bytes`. A visitor that gives a bool stops the walk by giving false.
template <class Visit>
void forEachListEntry(std::string_view bytes, Visit&& visit) {
  std::size_t start = 0;
  const std::size_t size = bytes.size();
  while (start <= size) {
    std::size_t end = start;
    while (end < size && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    std::size_t first = start;
    std::size_t last = end;
    while (first < last && (bytes[first] == ' ' || bytes[first] == '\t')) ++first;
    while (last > first && (bytes[last - 1] == ' ' || bytes[last - 1] == '\t')) --last;
    if (last > first) {
      if constexpr (std::is_same_v<std::invoke_result_t<Visit&, std::string_view>, bool>) {
        if (!visit(bytes.substr(first, last - first))) return;
      } else {
        visit(bytes.substr(first, last - first));
      }
    }
    if (end >= size) break;
    start = end + 1;
  }
}

// The entries of a list file in file order, ASCII letters lowered, duplicates kept; an entry that is
// not valid UTF-8 is dropped.
std::vector<std::string> listFileLines(std::string_view bytes);

// The name and its parent domains that still contain "." ("a.b.c.d" gives a.b.c.d, b.c.d and c.d).
std::vector<std::string> candidates(std::string_view host);

// Whether `bytes` is well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace corvane::blocklist_text
