// Feeds arbitrary bytes to the downloaded-list parser and the stored-list reader. Traps when the
// stored list is not sorted and distinct, holds an entry without a dot or with a "/" or an ASCII
// capital, or when reading back the stored bytes does not give the same entries.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::blocklist_text;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> seed{"seed.example"};
  const auto domains = domainsFromListText(text, seed);
  require(std::adjacent_find(domains.begin(), domains.end(), std::greater_equal<>()) == domains.end());
  require(std::binary_search(domains.begin(), domains.end(), std::string("seed.example")));
  for (const auto& domain : domains) {
    require(domain.find('.') != std::string::npos);
    require(domain.find('/') == std::string::npos);
    require(std::none_of(domain.begin(), domain.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
  }
  // Entries that hold no line end, space or tab survive the stored form unchanged.
  std::vector<std::string> plain;
  for (const auto& domain : domains) {
    if (domain.find_first_of("\r\n \t") == std::string::npos && isValidUtf8(domain)) plain.push_back(domain);
  }
  require(listFileLines(lineData(plain)) == plain);
  // The reader never fails on raw bytes, and every entry it gives is trimmed and non-empty.
  for (const auto& line : listFileLines(text)) {
    require(!line.empty());
    require(line.front() != ' ' && line.front() != '\t' && line.back() != ' ' && line.back() != '\t');
    require(line.find_first_of("\r\n") == std::string::npos);
  }
  return 0;
}
