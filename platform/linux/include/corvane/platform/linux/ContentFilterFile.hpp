#pragma once
// The content-filter configuration as this machine keeps it: "content-filter.json" in the
// configuration folder ($CORVANE_ETC_DIR), written by root and read by the filter, which filters
// only while it says enabled. One object:
//   {"enabled": true, "filterSockets": true, "description": "Corvane", "organization": "Example Ltd"}
// "organization" is present only in a configuration an organisation's managed deployment installed;
// the application never changes or removes such a file. A missing file means no configuration.

#include <filesystem>
#include <string>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/SystemExtensionServices.hpp"

namespace corvane::contentfilterfile {

inline constexpr const char* fileName = "content-filter.json";

// "<configuration folder>/content-filter.json".
std::filesystem::path path(const std::filesystem::path& etcDirectory);

// Compact JSON of a configuration that has a provider configuration.
std::string encode(const ContentFilterPreferences& preferences);

// "enabled" and "filterSockets" are required booleans; "description" and "organization" optional
// texts. The result always has a provider configuration.
json::Result<ContentFilterPreferences> decode(std::string_view text);

// An organisation text that is not blank.
bool isOrganizationOwned(const ContentFilterPreferences& preferences);

}  // namespace corvane::contentfilterfile
