#include "corvane/platform/Json.hpp"

#include <algorithm>
#include <cmath>

namespace corvane::json {
namespace {

const char* typeName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return "a boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return "a number";
    case Value::value_t::string: return "a string";
    case Value::value_t::array: return "an array";
    case Value::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

void writeEscaped(std::string& out, const std::string& text, bool escapeSlashes) {
  // nlohmann's dump escapes control characters and quotes correctly; reuse it for one string.
  std::string quoted = Value(text).dump(-1, ' ', false, Value::error_handler_t::replace);
  if (escapeSlashes) {
    for (char c : quoted) {
      if (c == '/')
        out += "\\/";
      else
        out.push_back(c);
    }
  } else {
    out += quoted;
  }
}

void writePrettyValue(std::string& out, const Value& v, int depth, bool escapeSlashes) {
  const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
  const std::string closing(static_cast<std::size_t>(depth) * 2, ' ');
  if (v.is_object()) {
    if (v.empty()) {
      out += "{\n\n" + closing + "}";
      return;
    }
    out += "{\n";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {  // nlohmann::json keeps keys sorted
      if (!first) out += ",\n";
      first = false;
      out += indent;
      writeEscaped(out, it.key(), escapeSlashes);
      out += " : ";
      writePrettyValue(out, it.value(), depth + 1, escapeSlashes);
    }
    out += "\n" + closing + "}";
  } else if (v.is_array()) {
    if (v.empty()) {
      out += "[\n\n" + closing + "]";
      return;
    }
    out += "[\n";
    bool first = true;
    for (const Value& item : v) {
      if (!first) out += ",\n";
      first = false;
      out += indent;
      writePrettyValue(out, item, depth + 1, escapeSlashes);
    }
    out += "\n" + closing + "]";
  } else if (v.is_string()) {
    writeEscaped(out, v.get_ref<const std::string&>(), escapeSlashes);
  } else {
    out += v.dump(-1, ' ', false, Value::error_handler_t::replace);
  }
}

// The deepest bracket nesting outside strings; the text need not be valid JSON.
std::size_t nestingDepth(std::string_view text) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

void fail(const std::string& message) { throw DecodeFailure(message); }

Result<Value> parse(std::string_view text) {
  if (nestingDepth(text) > maxNestingDepth) {
    return std::unexpected(Error{"The data is nested too deeply to be read as JSON."});
  }
  Value value = Value::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) {
    return std::unexpected(Error{"The data is not valid JSON."});
  }
  return value;
}

std::string write(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

std::string writePretty(const Value& value, bool escapeSlashes) {
  std::string out;
  writePrettyValue(out, value, 0, escapeSlashes);
  return out;
}

Value number(double value) {
  if (!std::isfinite(value)) {
    throw EncodeFailure("A value that is not a finite number cannot be written as JSON.");
  }
  return Value(value);
}

Value date(Date value, DateForm form) {
  if (form == DateForm::iso8601) {
    // The text form has four year digits; outside 0000..9999 (or not finite) it cannot be written.
    constexpr double firstSecond = -63145526400.0;  // 0000-01-01T00:00:00Z
    constexpr double pastLast = 252423993600.0;     // 10000-01-01T00:00:00Z
    if (!std::isfinite(value.sinceReference) || value.sinceReference < firstSecond ||
        value.sinceReference >= pastLast) {
      throw EncodeFailure("A date outside the years 0 to 9999 cannot be written as ISO 8601 text.");
    }
    return Value(iso8601Text(value));
  }
  return number(value.sinceReference);
}

Reader::Reader(const Value& value, std::string path) : value_(&value), path_(std::move(path)) {
  if (!value.is_object()) wrongType(path_.empty() ? std::string("the record") : path_, "an object", value);
}

Reader::Reader(const ReaderSource& source, ReaderSource::Node node) : source_(&source) {
  if (source.kind(node) != ReaderSource::Kind::object) fail("The record should be an object.");
  source.members(node, members_);
}

const Value& Reader::value() const {
  if (source_) fail("The record needs the document as a value.");
  return *value_;
}

std::string Reader::describe(std::string_view key) const {
  if (path_.empty()) return std::string(key);
  return path_ + "." + std::string(key);
}

void Reader::wrongType(const std::string& name, const char* expected, const Value& got) {
  fail("The value of \"" + name + "\" should be " + expected + " but is " + typeName(got) + ".");
}

void Reader::outOfRange(const std::string& name, const Value& got) {
  fail("The value " + got.dump() + " of \"" + name + "\" is out of range.");
}

const Value* Reader::find(std::string_view key) const {
  auto it = value_->find(key);
  if (it == value_->end() || it->is_null()) return nullptr;
  return &*it;
}

const Value& Reader::require(std::string_view key) const {
  const Value* v = find(key);
  if (!v) fail("The key \"" + describe(key) + "\" is missing.");
  return *v;
}

std::optional<ReaderSource::Node> Reader::memberNode(std::string_view key) const {
  // From the end: of repeated keys the last counts, as in nlohmann's tree.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->key == key) return it->value;
  }
  return std::nullopt;
}

std::optional<ReaderSource::Node> Reader::findNode(std::string_view key) const {
  const std::optional<ReaderSource::Node> node = memberNode(key);
  if (!node || source_->kind(*node) == ReaderSource::Kind::null) return std::nullopt;
  return node;
}

ReaderSource::Node Reader::requireNode(std::string_view key) const {
  const std::optional<ReaderSource::Node> node = findNode(key);
  if (!node) fail("The key \"" + describe(key) + "\" is missing.");
  return *node;
}

namespace {

void sourceWrongType(const std::string& name, const char* expected) {
  fail("The value of \"" + name + "\" should be " + expected + ".");
}

}  // namespace

std::vector<ReaderSource::Node> Reader::sourceElements(std::string_view key) const {
  const ReaderSource::Node node = requireNode(key);
  if (source_->kind(node) != ReaderSource::Kind::array) sourceWrongType(describe(key), "an array");
  return source_->elements(node);
}

Value Reader::sourceNumber(std::string_view key) const {
  const ReaderSource::Node node = requireNode(key);
  switch (source_->kind(node)) {
    case ReaderSource::Kind::signedInteger: return Value(source_->signedInteger(node));
    case ReaderSource::Kind::unsignedInteger: return Value(source_->unsignedInteger(node));
    case ReaderSource::Kind::floating: return Value(source_->floating(node));
    default: sourceWrongType(describe(key), "a number");
  }
  return {};
}

bool Reader::has(std::string_view key) const {
  if (source_) return findNode(key).has_value();
  return find(key) != nullptr;
}

std::string Reader::string(std::string_view key) const {
  if (source_) {
    const ReaderSource::Node node = requireNode(key);
    if (source_->kind(node) != ReaderSource::Kind::string) sourceWrongType(describe(key), "a string");
    return std::string(source_->text(node));
  }
  const Value& v = require(key);
  if (!v.is_string()) wrongType(describe(key), "a string", v);
  return v.get<std::string>();
}

std::optional<std::string> Reader::optionalString(std::string_view key) const {
  if (source_) {
    // One look-up, not one for has() and another for string(): decoders ask for many optional keys.
    const std::optional<ReaderSource::Node> node = findNode(key);
    if (!node) return std::nullopt;
    if (source_->kind(*node) != ReaderSource::Kind::string) sourceWrongType(describe(key), "a string");
    return std::string(source_->text(*node));
  }
  if (!has(key)) return std::nullopt;
  return string(key);
}

bool Reader::boolean(std::string_view key) const {
  if (source_) {
    const ReaderSource::Node node = requireNode(key);
    if (source_->kind(node) != ReaderSource::Kind::boolean) sourceWrongType(describe(key), "a boolean");
    return source_->boolean(node);
  }
  const Value& v = require(key);
  if (!v.is_boolean()) wrongType(describe(key), "a boolean", v);
  return v.get<bool>();
}

std::optional<bool> Reader::optionalBoolean(std::string_view key) const {
  if (source_) {
    const std::optional<ReaderSource::Node> node = findNode(key);
    if (!node) return std::nullopt;
    if (source_->kind(*node) != ReaderSource::Kind::boolean) sourceWrongType(describe(key), "a boolean");
    return source_->boolean(*node);
  }
  if (!has(key)) return std::nullopt;
  return boolean(key);
}

double Reader::number(std::string_view key) const {
  if (source_) return sourceNumber(key).get<double>();
  const Value& v = require(key);
  if (!v.is_number()) wrongType(describe(key), "a number", v);
  return v.get<double>();
}

std::optional<double> Reader::optionalNumber(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return number(key);
}

Uuid Reader::uuid(std::string_view key) const {
  if (source_) {
    // Parsed from the document's own text: an id is read for nearly every record, and its copy
    // would be thrown away at once.
    const ReaderSource::Node node = requireNode(key);
    if (source_->kind(node) != ReaderSource::Kind::string) sourceWrongType(describe(key), "a string");
    const std::string_view text = source_->text(node);
    std::optional<Uuid> id = Uuid::parse(text);
    if (!id) fail("The value \"" + std::string(text) + "\" of \"" + describe(key) + "\" is not a UUID.");
    return *id;
  }
  const std::string text = string(key);
  std::optional<Uuid> id = Uuid::parse(text);
  if (!id) fail("The value \"" + text + "\" of \"" + describe(key) + "\" is not a UUID.");
  return *id;
}

std::optional<Uuid> Reader::optionalUuid(std::string_view key) const {
  if (!has(key)) return std::nullopt;
  return uuid(key);
}

Date Reader::date(std::string_view key, DateForm form) const {
  if (form == DateForm::referenceSeconds) return Date{number(key)};
  const std::string text = string(key);
  std::optional<Date> parsed = parseIso8601(text);
  if (!parsed) fail("The value \"" + text + "\" of \"" + describe(key) + "\" is not an ISO 8601 date.");
  return *parsed;
}

std::optional<Date> Reader::optionalDate(std::string_view key, DateForm form) const {
  if (!has(key)) return std::nullopt;
  return date(key, form);
}

Reader Reader::object(std::string_view key) const {
  // A source's readers carry no path: what fails over one is read again as a Value, which names it.
  if (source_) return Reader(*source_, requireNode(key));
  return Reader(require(key), describe(key));
}

std::optional<Reader> Reader::optionalObject(std::string_view key) const {
  if (source_) {
    const std::optional<ReaderSource::Node> node = findNode(key);
    if (!node) return std::nullopt;
    return Reader(*source_, *node);
  }
  if (!has(key)) return std::nullopt;
  return object(key);
}

const Value& Reader::array(std::string_view key) const {
  if (source_) fail("The record needs the document as a value.");
  const Value& v = require(key);
  if (!v.is_array()) wrongType(describe(key), "an array", v);
  return v;
}

const Value* Reader::optionalArray(std::string_view key) const {
  if (!has(key)) return nullptr;
  return &array(key);
}

std::vector<std::string> Reader::texts(std::string_view key) const {
  if (!source_) {
    return readList(array(key), describe(key), [](const Value& item, const std::string& name) {
      if (!item.is_string()) wrongType(name, "a text", item);
      return item.get<std::string>();
    });
  }
  std::vector<std::string> out;
  for (const ReaderSource::Node& item : sourceElements(key)) {
    if (source_->kind(item) != ReaderSource::Kind::string) sourceWrongType(describe(key), "texts");
    out.emplace_back(source_->text(item));
  }
  return out;
}

std::pair<std::string_view, Reader> Reader::oneOf(std::initializer_list<std::string_view> cases) const {
  const std::string_view* found = nullptr;
  int count = 0;
  for (const std::string_view& name : cases) {
    if (source_ ? memberNode(name).has_value() : value_->contains(name)) {
      ++count;
      found = &name;
    }
  }
  if (count != 1) fail("Invalid number of keys found, expected one.");
  // The case's payload must be an object, even for a case without payload.
  if (source_) return {*found, Reader(*source_, *memberNode(*found))};
  const Value& payload = value_->at(*found);
  return {*found, Reader(payload, describe(*found))};
}

}  // namespace corvane::json
