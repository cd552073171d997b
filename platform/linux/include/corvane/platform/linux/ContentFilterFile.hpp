#pragma once
// The content-filter configuration as this machine keeps it: "content-filter.json" in the
// configuration folder ($CORVANE_ETC_DIR), written by root and read by the filter, which filters
// only while it says enabled. One object:
//   {"enabled": true, "filterSockets": true, "description": "Corvane", "organization": "Example Ltd"}
// "organization" is present only in a configuration an organisation's managed deployment installed;
// the application never changes or removes such a file. A missing file means no configuration,
// and then the filter filters: an installed filter filters until it is turned off.
//
// read() is the one reading of the file, the filter's and the application's alike, so both sides
// mean the same by it.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/SystemUnitServices.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"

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

// The file is a few short fields; anything larger is no configuration of ours.
inline constexpr std::size_t maxFileBytes = 65536;

// What one look at the file found.
struct Reading {
  // What the file and its folder were when looked at; equal stamps need no second reading.
  filetrust::Stamp stamp;
  // The configuration the file holds; none when there is no file or it is ignored.
  std::optional<ContentFilterPreferences> preferences;
  // Why the file was ignored, a full sentence; empty when it was not.
  std::string ignored;

  bool isIgnored() const { return !ignored.empty(); }
  // Whether the filter should run: true without a file; none for a file that is ignored.
  std::optional<bool> enabled() const;
  // The configuration as the services report it: with no file, enabled and without a provider
  // configuration; none for a file that is ignored.
  std::optional<ContentFilterPreferences> effective() const;
};

// Looks at `file` and, when it is there, reads and checks it. It is believed only when it and its
// folder belong to root or `trustedUID` and neither group nor others may write to them, it is a
// regular file (not a link) of at most maxFileBytes, and it decodes.
Reading read(const std::filesystem::path& file, uid_t trustedUID);

}  // namespace corvane::contentfilterfile
