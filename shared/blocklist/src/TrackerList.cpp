#include "corvane/shared/blocklist/TrackerList.hpp"

#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {

TrackerList TrackerList::fromReceived(const std::vector<std::string>& names) {
  TrackerList list;
  list.domains.reserve(names.size());
  for (const auto& name : names) list.domains.insert(lowercased(name));
  return list;
}

bool TrackerList::contains(std::string_view host) const {
  const std::string folded = lowercased(host);
  std::string_view name = folded;
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  if (domains.contains(name)) return true;
  // Parent domains of two or more labels, longest first; the last label alone is never tried.
  for (;;) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    name.remove_prefix(dot + 1);
    if (name.find('.') == std::string_view::npos) return false;
    if (domains.contains(name)) return true;
  }
}

}  // namespace corvane
