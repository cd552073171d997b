#pragma once
// The monitor's 17 fixed text styles and the select-graphic-rendition sequence of each.

#include <cstdint>
#include <string_view>

namespace corvane {

enum class Style : std::uint8_t {
  plain,
  dim,
  faint,
  bold,
  steel,
  steelBold,
  amber,
  amberBold,
  red,
  redBold,
  header,
  headerDim,
  tab,
  tabActive,
  selected,
  key,
  modalTitle,
};

// The escape sequence that selects the style. Every sequence starts from a reset, so a style
// never inherits attributes from the one written before it.
std::string_view styleSequence(Style style);

}  // namespace corvane
