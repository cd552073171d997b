#pragma once
// The filter's memory of which host name an address was resolved from.

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class HostnameCache {
 public:
  // The one form in which rule hosts and flow hosts are compared: full Unicode lower case with
  // one trailing "." removed. Nothing when the result is empty, begins or still ends with ".",
  // or holds "..". White space is kept and no character set is enforced. Pure; any thread.
  static std::optional<std::string> normalized(std::string_view host);
};

}  // namespace corvane
