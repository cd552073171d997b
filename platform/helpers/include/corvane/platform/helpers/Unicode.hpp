#pragma once
// Unicode helpers for host names and user texts: case mapping and the two white-space sets
// that trimming uses.
//
// All functions take UTF-8. Invalid UTF-8 never fails: lowercased() writes each bad sequence as
// U+FFFD; the white-space tests treat a bad byte as an ordinary (non-space) character.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Full Unicode lower-case mapping (language-independent, so "İ" becomes "i̇" and a final "Σ"
// becomes "ς"). Text of ASCII bytes only is mapped A-Z without ICU.
std::string lowercased(std::string_view utf8);

// Whether `needle` occurs in `haystack` when both are compared with Unicode case folding and without
// their diacritics (nonspacing marks after canonical decomposition), in no locale: "cafe" is found
// in "CAFÉ". Texts of ASCII bytes only are compared without ICU.
bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle);

// Whether the texts are equal after Unicode case folding and canonical composition; diacritics
// count.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// The forms the two comparisons above compare, for callers that fold a text once and compare it
// many times: case-folded and decomposed without nonspacing marks, and case-folded and composed.
// containsIgnoringCaseAndDiacritics(h, n) is foldedWithoutDiacritics(h) containing
// foldedWithoutDiacritics(n); equalIgnoringCase(a, b) is foldedCase(a) == foldedCase(b).
std::string foldedWithoutDiacritics(std::string_view utf8);
std::string foldedCase(std::string_view utf8);

// Space separators (Zs) and the horizontal tab: what "spaces and tabs" means in trimming.
bool isSpaceOrTab(char32_t c);

// Line breaks: U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isLineBreak(char32_t c);

// `text` cut at every line break (isLineBreak; a CR LF pair is one break), as views into `text`.
// At most `maxSplits` cuts are made: the rest of the text, breaks and all, is the last line. With
// `omittingEmpty` no line is empty and an empty line costs no cut; without it, "a\n" gives "a" and
// "" and an empty text gives one empty line. A bad UTF-8 byte is an ordinary character.
std::vector<std::string_view> splitLines(std::string_view text,
                                         std::size_t maxSplits = std::numeric_limits<std::size_t>::max(),
                                         bool omittingEmpty = true);

// Any Unicode white space, line breaks included (isSpaceOrTab or isLineBreak).
bool isUnicodeWhitespace(char32_t c);

// `text` without leading and trailing spaces and tabs; line breaks stay. A view into `text`.
std::string_view trimmingSpacesAndTabs(std::string_view text);

// `text` without leading and trailing white space and line breaks. A view into `text`.
std::string_view trimmingWhitespace(std::string_view text);

// Whether `text` holds any Unicode white space, line breaks included.
bool containsWhitespace(std::string_view text);

// A program's name or path as every view shows it: each control and format character (Unicode Cc
// and Cf: newlines, tabs, the bidirectional embeddings, overrides and isolates, zero-width joiners),
// each line and paragraph separator and each byte of invalid UTF-8 is written out visibly ("\n",
// "\t", "\u202E", "\U000E0001", "\xFF"), so a file's name can neither reorder what follows it
// nor add a line. Everything else stays; the result holds no such character, so a second pass
// changes nothing.
std::string escapedForDisplay(std::string_view utf8);

}  // namespace corvane
