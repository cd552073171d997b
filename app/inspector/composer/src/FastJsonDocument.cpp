#include "corvane/app/composer/FastJsonDocument.hpp"

#include <simdjson.h>

#include <cstring>
#include <type_traits>

namespace corvane {
namespace {

static_assert(sizeof(simdjson::dom::element) <= sizeof(json::ReaderSource::Node));
static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);

json::ReaderSource::Node wrap(simdjson::dom::element element) {
  json::ReaderSource::Node node;
  std::memcpy(node.bytes, &element, sizeof element);
  return node;
}

simdjson::dom::element unwrap(json::ReaderSource::Node node) {
  simdjson::dom::element element;
  std::memcpy(&element, node.bytes, sizeof element);
  return element;
}

}  // namespace

struct FastJsonDocument::Parser {
  simdjson::dom::parser parser;
};

FastJsonDocument::FastJsonDocument() : parser_(std::make_unique<Parser>()) {}
FastJsonDocument::~FastJsonDocument() = default;

std::unique_ptr<FastJsonDocument> FastJsonDocument::parse(std::string_view text) { return parseText(text, false); }

std::unique_ptr<FastJsonDocument> FastJsonDocument::parse(const std::string& text) {
  return parseText(text, text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING);
}

std::unique_ptr<FastJsonDocument> FastJsonDocument::parseText(std::string_view text, bool padded) {
  std::unique_ptr<FastJsonDocument> document(new FastJsonDocument());
  simdjson::dom::parser& parser = document->parser_->parser;
  // As deep as json::parse takes and no deeper, so nothing reads here that the tree would refuse.
  if (parser.allocate(text.size(), json::maxNestingDepth) != simdjson::SUCCESS) return nullptr;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size(), !padded).get(root) != simdjson::SUCCESS) return nullptr;
  document->root_ = wrap(root);
  return document;
}

json::ReaderSource::Kind FastJsonDocument::kind(Node node) const {
  switch (unwrap(node).type()) {
    case simdjson::dom::element_type::ARRAY: return Kind::array;
    case simdjson::dom::element_type::OBJECT: return Kind::object;
    case simdjson::dom::element_type::INT64: return Kind::signedInteger;
    case simdjson::dom::element_type::UINT64: return Kind::unsignedInteger;
    case simdjson::dom::element_type::DOUBLE: return Kind::floating;
    case simdjson::dom::element_type::STRING: return Kind::string;
    case simdjson::dom::element_type::BOOL: return Kind::boolean;
    case simdjson::dom::element_type::NULL_VALUE: return Kind::null;
  }
  return Kind::null;
}

void FastJsonDocument::members(Node object, std::vector<Member>& out) const {
  simdjson::dom::object items;
  if (unwrap(object).get_object().get(items) != simdjson::SUCCESS) json::fail("The value is not an object.");
  out.clear();
  out.reserve(items.size());
  for (const simdjson::dom::key_value_pair pair : items) out.push_back({pair.key, wrap(pair.value)});
}

std::optional<json::ReaderSource::Node> FastJsonDocument::member(Node object, std::string_view key) const {
  simdjson::dom::object members;
  if (unwrap(object).get_object().get(members) != simdjson::SUCCESS) return std::nullopt;
  // The last of equal keys, as nlohmann's tree keeps it.
  std::optional<Node> found;
  for (const simdjson::dom::key_value_pair pair : members) {
    if (pair.key == key) found = wrap(pair.value);
  }
  return found;
}

std::string_view FastJsonDocument::text(Node node) const {
  std::string_view out;
  if (unwrap(node).get_string().get(out) != simdjson::SUCCESS) json::fail("The value is not a text.");
  return out;
}

bool FastJsonDocument::boolean(Node node) const {
  bool out = false;
  if (unwrap(node).get_bool().get(out) != simdjson::SUCCESS) json::fail("The value is not a boolean.");
  return out;
}

std::int64_t FastJsonDocument::signedInteger(Node node) const {
  std::int64_t out = 0;
  if (unwrap(node).get_int64().get(out) != simdjson::SUCCESS) json::fail("The value is not an integer.");
  return out;
}

std::uint64_t FastJsonDocument::unsignedInteger(Node node) const {
  std::uint64_t out = 0;
  if (unwrap(node).get_uint64().get(out) != simdjson::SUCCESS) json::fail("The value is not an integer.");
  return out;
}

double FastJsonDocument::floating(Node node) const {
  double out = 0;
  if (unwrap(node).get_double().get(out) != simdjson::SUCCESS) json::fail("The value is not a number.");
  return out;
}

std::vector<json::ReaderSource::Node> FastJsonDocument::elements(Node array) const {
  simdjson::dom::array items;
  if (unwrap(array).get_array().get(items) != simdjson::SUCCESS) json::fail("The value is not an array.");
  std::vector<Node> out;
  out.reserve(items.size());
  for (const simdjson::dom::element item : items) out.push_back(wrap(item));
  return out;
}

}  // namespace corvane
