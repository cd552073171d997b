#include "corvane/app/shell/ShellComposition.hpp"

namespace corvane {

AppModelLink::Parts modelLinkParts(AppCentres& centres) {
  const AppCentres::Environment& environment = centres.environment();
  return {&centres.rules(), centres.client(), centres.rulesLink(), environment.clock, environment.defaults};
}

}  // namespace corvane
