// Feeds arbitrary text to the domain normaliser. Traps when a result holds a character outside
// a-z, 0-9, "." and "-", has no dot, begins or ends with a dot, or does not normalise to itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using corvane::blocklist_text::hostname;
  const auto name = hostname(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!name) return 0;
  require(!name->empty() && name->find('.') != std::string_view::npos);
  require(name->front() != '.' && name->back() != '.');
  require(std::all_of(name->begin(), name->end(),
                      [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'; }));
  require(hostname(*name) == name);
  return 0;
}
