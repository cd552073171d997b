#include "corvane/platform/helpers/InjectingVariables.hpp"

namespace corvane {

bool isInjectingVariable(std::string_view name) {
  if (name == "LD_BIND_NOW") return false;
  for (const InjectingVariable& variable : injectingVariables) {
    if (variable.prefix ? name.starts_with(variable.name) : name == variable.name) return true;
  }
  return false;
}

}  // namespace corvane
