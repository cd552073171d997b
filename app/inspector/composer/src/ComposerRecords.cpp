#include "corvane/app/composer/ComposerRecords.hpp"

namespace corvane {
namespace {

json::Value pairs(const std::vector<ComposerPair>& list, json::DateForm form) {
  json::Value out = json::Value::array();
  for (const ComposerPair& pair : list) out.push_back(json::Codec<ComposerPair>::write(pair, form));
  return out;
}

std::vector<ComposerPair> readPairs(const json::Reader& reader, std::string_view key, json::DateForm form) {
  return json::readList(reader.array(key), reader.describe(key),
                        [form](const json::Value& item, const std::string& name) {
                          return json::Codec<ComposerPair>::read(json::Reader(item, name), form);
                        });
}

}  // namespace

std::vector<ComposerEnvironment> ComposerEnvironment::defaults() {
  const auto one = [](std::string name, std::string baseUrl) {
    return ComposerEnvironment{
        Uuid::random(), std::move(name), {{Uuid::random(), "baseUrl", std::move(baseUrl), true}}};
  };
  return {one("local", "http://localhost:3000"), one("staging", "https://staging.example.com"),
          one("production", "https://api.example.com")};
}

json::Value json::Codec<ComposerPair>::write(const ComposerPair& pair, DateForm) {
  return {{"id", pair.id.text()}, {"name", pair.name}, {"value", pair.value}, {"enabled", pair.enabled}};
}

ComposerPair json::Codec<ComposerPair>::read(const Reader& reader, DateForm) {
  return {reader.uuid("id"), reader.string("name"), reader.string("value"), reader.boolean("enabled")};
}

json::Value json::Codec<ComposerEnvironment>::write(const ComposerEnvironment& environment, DateForm form) {
  return {{"id", environment.id.text()}, {"name", environment.name}, {"variables", pairs(environment.variables, form)}};
}

ComposerEnvironment json::Codec<ComposerEnvironment>::read(const Reader& reader, DateForm form) {
  return {reader.uuid("id"), reader.string("name"), readPairs(reader, "variables", form)};
}

json::Value json::Codec<ComposerFlow>::write(const ComposerFlow& flow, DateForm) {
  Value out = {{"id", flow.id.text()},
               {"name", flow.name},
               {"continueOnFailure", flow.continueOnFailure},
               {"steps", flow.steps},
               {"runs", flow.runs}};
  if (flow.collectionID) out["collectionID"] = flow.collectionID->text();
  if (flow.environmentID) out["environmentID"] = flow.environmentID->text();
  return out;
}

ComposerFlow json::Codec<ComposerFlow>::read(const Reader& reader, DateForm) {
  ComposerFlow flow;
  flow.id = reader.uuid("id");
  flow.name = reader.string("name");
  flow.collectionID = reader.optionalUuid("collectionID");
  flow.environmentID = reader.optionalUuid("environmentID");
  flow.continueOnFailure = reader.boolean("continueOnFailure");
  flow.steps = reader.array("steps");
  flow.runs = reader.array("runs");
  return flow;
}

json::Value json::Codec<ComposerState>::write(const ComposerState& state, DateForm form) {
  Value out = {{"saved", pairs(state.saved, form)}};
  if (state.environmentID) out["environmentID"] = state.environmentID->text();
  return out;
}

ComposerState json::Codec<ComposerState>::read(const Reader& reader, DateForm form) {
  return {reader.optionalUuid("environmentID"), readPairs(reader, "saved", form)};
}

}  // namespace corvane
