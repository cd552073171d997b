#include "corvane/app/sessiondetail/InspectorDetail.hpp"

namespace corvane::InspectorDetail {

Choice choose(const std::optional<InspectorSession>& session) {
  if (!session) return {};
  if (session->raw) return {Body::raw, std::nullopt};
  if (session->disposition.kind == SessionDisposition::Case::sealed) return {Body::sealed, session->disposition.reason};
  if (session->request) return {Body::panes, std::nullopt};
  return {Body::sealed, std::nullopt};
}

}  // namespace corvane::InspectorDetail
