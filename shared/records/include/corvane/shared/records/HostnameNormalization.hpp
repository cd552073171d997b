#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The one form in which rule hosts and flow hosts are compared: full Unicode lower case with
// one trailing "." removed. Nothing when the result is empty, begins or still ends with ".",
// or holds "..". White space is kept and no character set is enforced. Pure; any thread.
std::optional<std::string> normalizedHostname(std::string_view host);

// The Inspector's key for a host (leaf certificates, pinning, the proxied-flow registry): white
// space and line breaks trimmed from both ends, lower case, every trailing "." removed. May be
// empty; never fails.
std::string canonicalHost(std::string_view host);

}  // namespace corvane
