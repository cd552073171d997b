#include "corvane/filter/PromptTable.hpp"

namespace corvane {

std::string promptKey(const FlowEvent& event) {
  std::string key;
  if (event.app.signingIdentifier) {
    key = *event.app.signingIdentifier;
    key += '|';
    if (event.app.teamIdentifier) key += *event.app.teamIdentifier;
  } else {
    key = event.app.path;
  }
  key += '|';
  key += event.remote.hostname ? *event.remote.hostname : event.remote.address;
  key += '|';
  key += std::to_string(event.remote.port);
  if (event.uid) {
    key += "|uid ";
    key += std::to_string(*event.uid);
  }
  return key;
}

}  // namespace corvane
