#include "corvane/app/inspector/detail/InspectorDetail.hpp"

#include "corvane/app/inspector/detail/HARExportFlow.hpp"
#include "corvane/app/inspector/detail/SealedDetail.hpp"

namespace corvane::InspectorDetail {

Choice choose(const std::optional<InspectorSession>& session) {
  if (!session) return {};
  if (session->raw) return {Body::raw, std::nullopt};
  if (session->disposition.kind == SessionDisposition::Case::sealed) return {Body::sealed, session->disposition.reason};
  if (session->request) return {Body::panes, std::nullopt};
  return {Body::sealed, std::nullopt};
}

std::vector<std::string> symbols() {
  std::vector<std::string> out = SealedDetail::symbols();
  out.emplace_back(emptySymbol);
  out.emplace_back(HARExportFlow::buttonSymbol);
  // The options dialog's tick.
  out.emplace_back("checkmark");
  return out;
}

}  // namespace corvane::InspectorDetail
