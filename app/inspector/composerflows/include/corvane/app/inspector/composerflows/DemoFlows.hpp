#pragma once
// Demo mode's flows: a shop's checkout (log in, the cart, placing the order), a health check and
// an unrun clean-up, each step carrying its own request, with runs made by the real flow runner
// against recorded answers, so the Flows tab shows true-looking records without a network. Only
// demo mode and the screenshot command call these, on their own Composer folders.

#include <memory>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composer/ComposerTransport.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

// Recorded answers by path ("/login" gives a token, "/cart", "/orders" 201 or, when `orderFails`,
// 409, "/health"...); with `holdOrders` an order waits until its send is cancelled, so a run stays
// on that step as long as a picture needs.
class DemoFlowTransport final : public ComposerTransport {
 public:
  explicit DemoFlowTransport(bool orderFails = false, bool holdOrders = false)
      : orderFails_(orderFails), holdOrders_(holdOrders) {}
  std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest& request,
                                                               const ComposerOptions& options,
                                                               const EventCallback& onEvent,
                                                               ComposerCancel* cancel) override;

 private:
  bool orderFails_;
  bool holdOrders_;
};

// Adds the demo flows with their runs (the newest ended shortly before `now`) when the store holds
// no flow yet, and selects the first; `replacing` (the screenshots' scratch store) first removes
// whatever flows an earlier session left, so every picture starts from the same flows.
void addDemoFlows(ComposerStore& store, Date now, bool replacing = false);

}  // namespace corvane
