#pragma once
// UTF-8 checks and repair for bytes that come from outside (network streams, bodies).
//
// Repair replaces each maximal ill-formed subpart with U+FFFD, the practice Unicode recommends,
// so "\xE2\x82" followed by "A" gives one replacement and then "A".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms, nothing past U+10FFFF).
bool isWellFormedUtf8(std::span<const std::uint8_t> bytes);
bool isWellFormedUtf8(std::string_view bytes);

// The bytes as UTF-8 text, each ill-formed subpart written as U+FFFD.
std::string utf8Repaired(std::span<const std::uint8_t> bytes);
std::string utf8Repaired(std::string_view bytes);

// The length of the well-formed sequence starting at `at`, or 0 when the bytes there are
// ill-formed; `maximalSubpart` then gets the length of the subpart one U+FFFD stands for.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at, std::size_t* maximalSubpart = nullptr);

}  // namespace corvane
