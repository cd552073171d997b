#include "corvane/cli/TerminalText.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

// Longest cluster kept in one cell. Real emoji sequences stay well inside it; a letter buried
// under hundreds of combining marks is cut so one cell cannot carry kilobytes to the terminal.
constexpr std::size_t maxClusterBytes = 64;

bool isPrintableAscii(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) return false;
  }
  return true;
}

// escapedForLog doubles every backslash so its escapes stay unambiguous in a log. On the screen
// the doubling would grow with every pass, so it is undone: the escapes themselves stay visible.
std::string undoubledBackslashes(const std::string& escaped) {
  std::string out;
  out.reserve(escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    out.push_back(escaped[i]);
    if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '\\') ++i;
  }
  return out;
}

UChar32 firstPoint(std::string_view cluster) {
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(cluster.data()), i, static_cast<std::int32_t>(cluster.size()), c);
  return c;
}

int clusterWidth(std::string_view cluster) {
  const UChar32 base = firstPoint(cluster);
  if (base < 0) return 1;
  const bool textPresentation = cluster.find("\xEF\xB8\x8E") != std::string_view::npos;   // U+FE0E
  const bool emojiPresentation = cluster.find("\xEF\xB8\x8F") != std::string_view::npos;  // U+FE0F
  if (!textPresentation && (u_hasBinaryProperty(base, UCHAR_EMOJI_PRESENTATION) ||
                            (emojiPresentation && u_hasBinaryProperty(base, UCHAR_EMOJI)))) {
    return 2;
  }
  const std::int8_t category = u_charType(base);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR ||
      u_hasBinaryProperty(base, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || (base >= 0x1160 && base <= 0x11FF) ||
      (base >= 0xD7B0 && base <= 0xD7FF)) {
    return 0;  // the Hangul ranges are medial vowels and final consonants that join a syllable
  }
  const auto eastAsian = u_getIntPropertyValue(base, UCHAR_EAST_ASIAN_WIDTH);
  return eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
}

std::string_view capped(std::string_view cluster) {
  if (cluster.size() <= maxClusterBytes) return cluster;
  std::size_t end = maxClusterBytes;
  while (end > 0 && (static_cast<unsigned char>(cluster[end]) & 0xC0) == 0x80) --end;
  return cluster.substr(0, end);
}

struct BreakIteratorCloser {
  void operator()(UBreakIterator* iterator) const {
    if (iterator) ubrk_close(iterator);
  }
};
using BreakIteratorPtr = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

BreakIteratorPtr openGraphemeIterator() {
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_FAILURE(status)) {
    if (iterator) ubrk_close(iterator);
    return nullptr;
  }
  return BreakIteratorPtr(iterator);
}

// Opening an iterator costs far more than one frame's worth of short texts, so each thread keeps
// one; a visit that starts inside another visit on the same thread gets one of its own.
class GraphemeIteratorLease {
 public:
  GraphemeIteratorLease() {
    Shared& shared = sharedIterator();
    if (!shared.inUse && shared.iterator) {
      shared.inUse = true;
      iterator_ = shared.iterator.get();
      leased_ = true;
    } else {
      own_ = openGraphemeIterator();
      iterator_ = own_.get();
    }
  }
  ~GraphemeIteratorLease() {
    if (leased_) sharedIterator().inUse = false;
  }
  GraphemeIteratorLease(const GraphemeIteratorLease&) = delete;
  GraphemeIteratorLease& operator=(const GraphemeIteratorLease&) = delete;
  UBreakIterator* get() const { return iterator_; }

 private:
  struct Shared {
    BreakIteratorPtr iterator = openGraphemeIterator();
    bool inUse = false;
  };
  static Shared& sharedIterator() {
    thread_local Shared shared;
    return shared;
  }
  BreakIteratorPtr own_;
  UBreakIterator* iterator_ = nullptr;
  bool leased_ = false;
};

// Without a break iterator every code point is its own cluster; the marks then measure 0 and are
// left out, which keeps the columns right.
void visitCodePoints(std::string_view safe, const std::function<bool(std::string_view, int)>& visit) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(safe.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(safe.data()), i, length, c);
    const std::string_view cluster = safe.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    const int width = clusterWidth(cluster);
    if (width > 0 && !visit(cluster, width)) return;
  }
}

void visitClusters(std::string_view safe, const std::function<bool(std::string_view, int)>& visit) {
  // The break iterator counts in 32-bit offsets.
  if (safe.size() > static_cast<std::size_t>(INT32_MAX)) safe = safe.substr(0, INT32_MAX);
  GraphemeIteratorLease lease;
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  utext_openUTF8(&text, safe.data(), static_cast<std::int64_t>(safe.size()), &status);
  if (lease.get()) ubrk_setUText(lease.get(), &text, &status);
  if (!lease.get() || U_FAILURE(status)) {
    utext_close(&text);
    visitCodePoints(safe, visit);
    return;
  }
  std::int32_t start = ubrk_first(lease.get());
  for (std::int32_t end = ubrk_next(lease.get()); end != UBRK_DONE; start = end, end = ubrk_next(lease.get())) {
    const std::string_view cluster =
        safe.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    const int width = clusterWidth(cluster);
    if (width > 0 && !visit(capped(cluster), width)) break;
  }
  utext_close(&text);
}

struct Truncation {
  std::string text;
  int width = 0;
};

Truncation truncation(std::string_view text, int columns) {
  Truncation result;
  if (columns < 1) return result;
  std::size_t fitsBeforeEllipsis = 0;  // bytes of the longest prefix at most columns - 1 wide
  int widthBeforeEllipsis = 0;
  bool overflowed = false;
  visitTerminalCharacters(text, [&](std::string_view character, int width) {
    if (result.width + width > columns) {
      overflowed = true;
      return false;
    }
    result.text.append(character);
    result.width += width;
    if (result.width <= columns - 1) {
      fitsBeforeEllipsis = result.text.size();
      widthBeforeEllipsis = result.width;
    }
    return true;
  });
  if (overflowed) {
    result.text.resize(fitsBeforeEllipsis);
    result.text += "\u2026";
    result.width = widthBeforeEllipsis + 1;
  }
  return result;
}

}  // namespace

std::string terminalSafe(std::string_view text) {
  if (isPrintableAscii(text)) return std::string(text);
  return undoubledBackslashes(escapedForLog(text));
}

void visitTerminalCharacters(std::string_view text, const std::function<bool(std::string_view, int)>& visit) {
  std::string storage;
  std::string_view safe = text;
  if (!isPrintableAscii(text)) {
    storage = terminalSafe(text);
    safe = storage;
  }
  if (isPrintableAscii(safe)) {
    // Every printable ASCII character is a cluster of its own, one column wide.
    for (std::size_t i = 0; i < safe.size(); ++i) {
      if (!visit(safe.substr(i, 1), 1)) return;
    }
    return;
  }
  visitClusters(safe, visit);
}

std::vector<TerminalCharacter> terminalCharacters(std::string_view text) {
  std::vector<TerminalCharacter> characters;
  visitTerminalCharacters(text, [&](std::string_view character, int width) {
    characters.push_back(TerminalCharacter{std::string(character), width});
    return true;
  });
  return characters;
}

int terminalWidth(std::string_view text) {
  long long total = 0;
  visitTerminalCharacters(text, [&](std::string_view, int width) {
    total += width;
    return total < INT_MAX;
  });
  return total < INT_MAX ? static_cast<int>(total) : INT_MAX;
}

std::string truncated(std::string_view text, int columns) { return truncation(text, columns).text; }

std::string padded(std::string_view text, int columns) {
  Truncation result = truncation(text, columns);
  if (result.width < columns) result.text.append(static_cast<std::size_t>(columns - result.width), ' ');
  return std::move(result.text);
}

}  // namespace corvane
