#include "corvane/app/composer/ComposerResponse.hpp"

namespace corvane {

std::optional<std::string> ComposerResponse::header(std::string_view name) const {
  for (const HTTPHeader& h : headers) {
    if (h.isNamed(name)) return h.value;
  }
  return std::nullopt;
}

}  // namespace corvane
