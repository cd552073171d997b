#include "corvane/shared/inspector/CAStatus.hpp"

#include <array>

#include "InspectorJson.hpp"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 5> stateNames{"missing", "keyMissing", "ready", "renewSoon", "expired"};

}  // namespace

std::string_view text(CAStatus::State state) { return stateNames[static_cast<std::size_t>(state)]; }

std::optional<CAStatus::State> parseCAStatusState(std::string_view text) {
  for (std::size_t i = 0; i < stateNames.size(); ++i) {
    if (stateNames[i] == text) return static_cast<CAStatus::State>(i);
  }
  return std::nullopt;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<CAStatus>::write(const CAStatus& status, DateForm form) {
  Value v = Value::object();
  v["state"] = text(status.state);
  if (status.commonName) v["commonName"] = *status.commonName;
  if (status.notAfter) v["notAfter"] = date(*status.notAfter, form);
  if (status.certificate) v["certificate"] = inspectorjson::bytes(*status.certificate);
  if (status.isTrusted) v["isTrusted"] = *status.isTrusted;
  return v;
}

CAStatus Codec<CAStatus>::read(const Reader& r, DateForm form) {
  CAStatus status;
  status.state = r.enumeration<CAStatus::State>("state", parseCAStatusState);
  status.commonName = r.optionalString("commonName");
  status.notAfter = r.optionalDate("notAfter", form);
  status.certificate = inspectorjson::optionalBytes(r, "certificate");
  status.isTrusted = r.optionalBoolean("isTrusted");
  return status;
}

}  // namespace corvane::json
