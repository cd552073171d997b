#include "corvane/shared/inspector/PassThroughReason.hpp"

#include <array>
#include <string_view>

namespace corvane::json {
namespace {

constexpr std::array<std::string_view, 7> caseNames{"excluded",     "pinned",          "decryptionOff", "caNotReady",
                                                    "noServerName", "unsupportedALPN", "rawTLS"};

}  // namespace

Value Codec<PassThroughReason>::write(const PassThroughReason& reason, DateForm) {
  Value payload = Value::object();
  if (reason.kind == PassThroughReason::Case::excluded) payload["_0"] = text(reason.category);
  Value v = Value::object();
  v[std::string(caseNames[static_cast<std::size_t>(reason.kind)])] = payload;
  return v;
}

PassThroughReason Codec<PassThroughReason>::read(const Reader& r, DateForm) {
  const auto [name, payload] =
      r.oneOf({caseNames[0], caseNames[1], caseNames[2], caseNames[3], caseNames[4], caseNames[5], caseNames[6]});
  for (std::size_t i = 0; i < caseNames.size(); ++i) {
    if (caseNames[i] != name) continue;
    const auto kind = static_cast<PassThroughReason::Case>(i);
    if (kind != PassThroughReason::Case::excluded) return PassThroughReason::of(kind);
    return PassThroughReason::excluded(payload.enumeration<ExclusionCategory>("_0", parseExclusionCategory));
  }
  fail("Invalid number of keys found, expected one.");
}

}  // namespace corvane::json
