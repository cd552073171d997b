#pragma once
// The prompts' way to the filter, over the filter's client: the filter's prompt requests go into
// the prompt centre (which takes each off at its deadline), and the user's answers go back as
// one-way messages, sent while a connection exists. The shell makes it and hands it to the centre.
// Main thread only.

#include <QPointer>

#include "corvane/app/filtercontrol/XPCClient.hpp"
#include "corvane/app/prompts/PromptCenter.hpp"
#include "corvane/app/prompts/PromptLink.hpp"

namespace corvane {

class FilterPromptLink final : public PromptLink {
 public:
  // Holds both weakly; the requests reach `center` while it exists.
  FilterPromptLink(XPCClient* client, PromptCenter* center);

  void respond(const Uuid& id, const PromptDecision& decision) override;

 private:
  QPointer<XPCClient> client_;
};

}  // namespace corvane
