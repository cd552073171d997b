#pragma once
// Who owns the content-filter configuration: the application, or an organisation's configuration
// profile, whose configuration the application leaves as installed.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace corvane {

class MDMFilterState {
 public:
  enum Value : std::uint8_t {
    unknown,   // not determined yet
    appOwned,  // the application installed, or may install, the configuration
    managed,   // a configuration profile owns it
  };

  constexpr MDMFilterState(Value value = unknown) : value_(value) {}
  constexpr operator Value() const { return value_; }

  // The filter manager's codes for a configuration that cannot be removed (4) and for a refused
  // change (5), in the domain "NEFilterErrorDomain".
  static const std::set<int>& managedErrorCodes();

  // appOwned or managed, never unknown: managed when a configuration exists and names an
  // organisation (not only white space), or when the system refused to change it.
  static MDMFilterState from(bool hasConfiguration, const std::optional<std::string>& organization, bool refusedSave);
  // Whether a failed change means that a profile owns the configuration.
  static bool isManagedError(std::string_view domain, int code, bool hadConfiguration);

 private:
  Value value_;
};

// "unknown", "appOwned", "managed".
std::string_view text(MDMFilterState state);

}  // namespace corvane
