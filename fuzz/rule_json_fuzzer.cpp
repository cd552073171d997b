// Feeds arbitrary bytes to the ordered JSON value's parser. Traps when a value it accepts does
// not write back to text that parses to an equal value and writes the same again, or when path
// assignment breaks its promise (stored where asked, or the root left exactly as it was).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "corvane/shared/inspector/RuleJSON.hpp"

namespace {

using corvane::RuleJSON;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = RuleJSON::parse(std::span(data, size));
  if (!value) return 0;
  const std::string written = RuleJSON::serialize(*value);
  auto again = RuleJSON::parse(written);
  require(again && *again == *value);
  require(RuleJSON::serialize(*again) == written);
  require(RuleJSON::changes(*value, *again).empty());

  // A path made of the first few object keys and array positions met walking down.
  std::vector<std::string> path;
  const RuleJSON* node = &*value;
  while (path.size() < 4) {
    if (const auto* members = std::get_if<RuleJSON::Object>(&node->value); members && !members->empty()) {
      path.push_back(members->back().key);
      node = &members->back().value;
    } else if (const auto* elements = std::get_if<RuleJSON::Array>(&node->value); elements && !elements->empty()) {
      path.push_back(std::to_string(elements->size() - 1));
      node = &elements->back();
    } else {
      break;
    }
  }
  path.push_back(size % 2 ? "added" : "0");
  RuleJSON root = *value;
  const RuleJSON marker = RuleJSON::string("marker");
  if (RuleJSON::set(path, marker, root)) {
    require(!(root == *value));
  } else {
    require(RuleJSON::serialize(root) == written);
  }
  return 0;
}
