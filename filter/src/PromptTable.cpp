#include "corvane/filter/PromptTable.hpp"

namespace corvane {

namespace {

void appendProgram(std::string& key, const FlowEvent& event) {
  if (event.app.signingIdentifier) {
    key += *event.app.signingIdentifier;
    key += '|';
    if (event.app.teamIdentifier) key += *event.app.teamIdentifier;
  } else {
    key += event.app.path;
  }
}

void appendUser(std::string& key, const FlowEvent& event) {
  if (event.uid) {
    key += "|uid ";
    key += std::to_string(*event.uid);
  }
}

}  // namespace

std::string promptKey(const FlowEvent& event) {
  std::string key;
  appendProgram(key, event);
  key += '|';
  key += event.remote.hostname ? *event.remote.hostname : event.remote.address;
  key += '|';
  key += std::to_string(event.remote.port);
  appendUser(key, event);
  return key;
}

std::string promptProgramKey(const FlowEvent& event) {
  std::string key;
  appendProgram(key, event);
  appendUser(key, event);
  return key;
}

}  // namespace corvane
