#include "corvane/app/filtercontrol/FilterPromptLink.hpp"

namespace corvane {

FilterPromptLink::FilterPromptLink(XPCClient* client, PromptCenter* center) : client_(client) {
  if (!client || !center) return;
  QObject::connect(client, &XPCClient::promptReceived, center,
                   [center](const PromptRequest& request) { center->enqueue(request); });
}

void FilterPromptLink::respond(const Uuid& id, const PromptDecision& decision) {
  if (client_) client_->service().respondToPrompt(id, decision);
}

}  // namespace corvane
