#pragma once
// The Composer records the Inspector window's Composer and Flows tabs read, with their JSON form
// in the Composer files (UUIDs as upper-case texts, absent optional fields left out). A flow's
// steps and runs, and the parts of a record this build does not read yet, are kept as they were
// read and written back unchanged, so nothing the user stored is lost on a save.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {

// One name/value row: a variable of an environment, a value saved from a response.
struct ComposerPair {
  Uuid id;
  std::string name;
  std::string value;
  bool enabled = true;
  bool operator==(const ComposerPair&) const = default;
};

struct ComposerEnvironment {
  Uuid id;
  std::string name;
  std::vector<ComposerPair> variables;
  bool operator==(const ComposerEnvironment&) const = default;

  // "local", "staging" and "production", each with one enabled "baseUrl", made afresh (new ids)
  // at each call: what a user with no environments file starts with.
  static std::vector<ComposerEnvironment> defaults();
};

enum class ComposerRequestKind { http, graphql, websocket, grpc };

struct ComposerFlow {
  Uuid id;
  std::string name;
  std::optional<Uuid> collectionID;
  std::optional<Uuid> environmentID;
  bool continueOnFailure = false;
  // The steps and the runs, newest first, in their stored form.
  json::Value steps = json::Value::array();
  json::Value runs = json::Value::array();
  bool operator==(const ComposerFlow&) const = default;
};

// What the store remembers between launches besides its lists.
struct ComposerState {
  std::optional<Uuid> environmentID;
  std::vector<ComposerPair> saved;
  bool operator==(const ComposerState&) const = default;
};

template <>
struct json::Codec<ComposerPair> {
  static Value write(const ComposerPair& pair, DateForm form);
  static ComposerPair read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerEnvironment> {
  static Value write(const ComposerEnvironment& environment, DateForm form);
  static ComposerEnvironment read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerFlow> {
  static Value write(const ComposerFlow& flow, DateForm form);
  static ComposerFlow read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerState> {
  static Value write(const ComposerState& state, DateForm form);
  static ComposerState read(const Reader& reader, DateForm form);
};

}  // namespace corvane
