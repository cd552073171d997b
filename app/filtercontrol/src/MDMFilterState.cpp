#include "corvane/app/filtercontrol/MDMFilterState.hpp"

#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {

const std::set<int>& MDMFilterState::managedErrorCodes() {
  static const std::set<int> codes{4, 5};
  return codes;
}

MDMFilterState MDMFilterState::from(bool hasConfiguration, const std::optional<std::string>& organization,
                                    bool refusedSave) {
  if (!hasConfiguration) return appOwned;
  if (organization && !trimmingWhitespace(*organization).empty()) return managed;
  return refusedSave ? managed : appOwned;
}

bool MDMFilterState::isManagedError(std::string_view domain, int code, bool hadConfiguration) {
  return hadConfiguration && domain == "NEFilterErrorDomain" && managedErrorCodes().contains(code);
}

std::string_view text(MDMFilterState state) {
  switch (state) {
    case MDMFilterState::unknown: return "unknown";
    case MDMFilterState::appOwned: return "appOwned";
    case MDMFilterState::managed: return "managed";
  }
  return "unknown";
}

}  // namespace corvane
