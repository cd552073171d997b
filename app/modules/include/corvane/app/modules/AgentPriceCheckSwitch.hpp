#pragma once
// The coding-agent price check's switch. Main thread.

#include "corvane/app/modules/ModuleActivity.hpp"

namespace corvane {

// Whether the coding-agent price list is checked daily (while the Inspector module is on): the
// application's price updater follows it.
class AgentPriceCheckSwitch : public ModuleActivity {
  Q_OBJECT

 public:
  using ModuleActivity::ModuleActivity;
};

}  // namespace corvane
