#include "corvane/app/inspector/composer/FastJsonDocument.hpp"

#include <simdjson.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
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

// Asks for `size` bytes at `start` to be backed by huge pages where the system gives them on
// request: the parser's buffers for a file of tens of megabytes are fresh memory each load, and
// faulting them in 4 KiB at a time costs about as much as the parse. Advice only: nothing fails.
void adviseHugePages(void* start, std::size_t size) {
  constexpr std::size_t huge = std::size_t{2} << 20;
  if (!start || size < 2 * huge) return;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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
  // What simdjson's allocate sizes them at, at the least: a word of tape, four bytes of structural
  // index and a byte and a half of strings for each byte of text.
  adviseHugePages(parser.doc.tape.get(), text.size() * sizeof(std::uint64_t));
  adviseHugePages(parser.doc.string_buf.get(), text.size() * 5 / 3);
  adviseHugePages(parser.implementation->structural_indexes.get(), text.size() * sizeof(std::uint32_t));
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

namespace {

using simdjson::dom::element;
template <std::size_t N>
using Members = std::array<std::optional<element>, N>;

// Keys are a few bytes long: compared here, not through a call to memcmp for every candidate.
bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The members of `value` named by `keys` as a Reader takes them: the last of repeated keys, a null
// one as absent. False when `value` is no object or holds a key that is not among `keys`. The keys
// are listed in the order the store writes them (sorted), so each is looked for first where the
// one before it was found, and a stored file's keys are found at the first look.
template <std::size_t N>
bool membersOf(element value, const std::array<std::string_view, N>& keys, Members<N>& out) {
  simdjson::dom::object object;
  if (value.get_object().get(object) != simdjson::SUCCESS) return false;
  std::size_t next = 0;
  for (const simdjson::dom::key_value_pair pair : object) {
    std::size_t i = next;
    if (i >= N || !sameKey(keys[i], pair.key)) {
      i = 0;
      while (i < N && !sameKey(keys[i], pair.key)) ++i;
      if (i == N) return false;
    }
    next = i + 1;
    if (pair.value.is_null()) {
      out[i].reset();
    } else {
      out[i] = pair.value;
    }
  }
  return true;
}

// The values of one collection, read by the codecs' rules; anything a Reader would refuse, or
// this reading does not take, clears `ok` and the record is read through a Reader instead.
struct DirectRead {
  bool ok = true;

  std::string_view view(const std::optional<element>& value) {
    std::string_view out;
    if (!value || value->get_string().get(out) != simdjson::SUCCESS) ok = false;
    return out;
  }
  std::string text(const std::optional<element>& value) { return std::string(view(value)); }
  std::string text(const std::optional<element>& value, std::string_view absent) {
    return value ? text(value) : std::string(absent);
  }
  std::optional<std::string> optionalText(const std::optional<element>& value) {
    if (!value) return std::nullopt;
    return text(value);
  }
  bool boolean(const std::optional<element>& value) {
    bool out = false;
    if (!value || value->get_bool().get(out) != simdjson::SUCCESS) ok = false;
    return out;
  }
  bool boolean(const std::optional<element>& value, bool absent) { return value ? boolean(value) : absent; }
  double number(const std::optional<element>& value) {
    // As a Reader takes a number: the integer's or the double's own value as a double.
    if (value) {
      switch (value->type()) {
        case simdjson::dom::element_type::INT64: return static_cast<double>(value->get_int64().value_unsafe());
        case simdjson::dom::element_type::UINT64: return static_cast<double>(value->get_uint64().value_unsafe());
        case simdjson::dom::element_type::DOUBLE: return value->get_double().value_unsafe();
        default: break;
      }
    }
    ok = false;
    return 0;
  }
  // Only an integer that simdjson holds as one; a float or a larger one goes through a Reader.
  std::optional<std::int64_t> optionalInteger(const std::optional<element>& value) {
    if (!value) return std::nullopt;
    std::int64_t out = 0;
    if (value->type() != simdjson::dom::element_type::INT64 || value->get_int64().get(out) != simdjson::SUCCESS) {
      ok = false;
    }
    return out;
  }
  Uuid uuid(const std::optional<element>& value) {
    const std::optional<Uuid> id = Uuid::parse(view(value));
    if (!id) ok = false;
    return id.value_or(Uuid{});
  }
  Uuid uuidOrNew(const std::optional<element>& value) { return value ? uuid(value) : Uuid::random(); }
  template <class E>
  E choice(const std::optional<element>& value) {
    const std::optional<E> out = caseWithRawValue<E>(view(value));
    if (!out) ok = false;
    return out.value_or(E{});
  }
  template <class E>
  E choice(const std::optional<element>& value, E absent) {
    return value ? choice<E>(value) : absent;
  }
  template <class T>
  std::vector<T> list(const std::optional<element>& value, T (*one)(DirectRead&, element)) {
    simdjson::dom::array items;
    if (!value || value->get_array().get(items) != simdjson::SUCCESS) {
      ok = false;
      return {};
    }
    std::vector<T> out;
    out.reserve(items.size());
    for (const element item : items) {
      out.push_back(one(*this, item));
      if (!ok) return {};
    }
    return out;
  }
  template <class T>
  std::vector<T> optionalList(const std::optional<element>& value, T (*one)(DirectRead&, element)) {
    return value ? list(value, one) : std::vector<T>{};
  }
  template <class T>
  T optionalRecord(const std::optional<element>& value, T (*one)(DirectRead&, element)) {
    return value ? one(*this, *value) : T{};
  }
  template <std::size_t N>
  Members<N> members(element value, const std::array<std::string_view, N>& keys) {
    Members<N> out;
    if (!membersOf(value, keys, out)) ok = false;
    return out;
  }
};

// Each record below reads what its codec reads, in the same members; the codec says which are
// required and what a missing one of a lenient record takes.

ComposerPair pair(DirectRead& read, element value) {
  static constexpr std::array<std::string_view, 4> keys = {"enabled", "id", "name", "value"};
  enum { enabled, id, name, text };
  const auto m = read.members(value, keys);
  if (!read.ok) return {};
  return {read.uuidOrNew(m[id]), read.text(m[name], ""), read.text(m[text], ""), read.boolean(m[enabled], true)};
}

ComposerAuth auth(DirectRead& read, element value) {
  static constexpr std::array<std::string_view, 4> keys = {"headerName", "kind", "secretRef", "username"};
  enum { headerName, kind, secretRef, username };
  const auto m = read.members(value, keys);
  if (!read.ok) return {};
  return {read.choice<ComposerAuthKind>(m[kind]), read.text(m[username]), read.text(m[headerName]),
          read.text(m[secretRef])};
}

ComposerPart part(DirectRead& read, element value) {
  static constexpr std::array<std::string_view, 6> keys = {"contentType", "enabled", "filePath", "id", "name", "value"};
  enum { contentType, enabled, filePath, id, name, text };
  const auto m = read.members(value, keys);
  if (!read.ok) return {};
  return {read.uuid(m[id]),
          read.text(m[name]),
          read.text(m[text]),
          read.optionalText(m[filePath]),
          read.optionalText(m[contentType]),
          read.boolean(m[enabled])};
}

ComposerBody body(DirectRead& read, element value) {
  static constexpr std::array<std::string_view, 7> keys = {
      "form", "graphQLQuery", "graphQLVariables", "kind", "parts", "rawContentType", "text"};
  enum { form, graphQLQuery, graphQLVariables, kind, parts, rawContentType, text };
  const auto m = read.members(value, keys);
  if (!read.ok) return {};
  return {read.choice<ComposerBodyKind>(m[kind]),
          read.text(m[text]),
          read.text(m[rawContentType]),
          read.list(m[form], &pair),
          read.list(m[parts], &part),
          read.text(m[graphQLQuery]),
          read.text(m[graphQLVariables])};
}

ComposerCheck check(DirectRead& read, element value) {
  static constexpr std::array<std::string_view, 5> keys = {"enabled", "expected", "id", "op", "subject"};
  enum { enabled, expected, id, op, subject };
  const auto m = read.members(value, keys);
  if (!read.ok) return {};
  return {read.uuid(m[id]), read.text(m[subject]), read.choice<ComposerCheckOperator>(m[op]), read.text(m[expected]),
          read.boolean(m[enabled])};
}

ComposerExtraction extraction(DirectRead& read, element value) {
  static constexpr std::array<std::string_view, 4> keys = {"enabled", "id", "name", "source"};
  enum { enabled, id, name, source };
  const auto m = read.members(value, keys);
  if (!read.ok) return {};
  return {read.uuid(m[id]), read.text(m[name]), read.text(m[source]), read.boolean(m[enabled])};
}

ComposerOptions options(DirectRead& read, element value) {
  static constexpr std::array<std::string_view, 3> keys = {"followRedirects", "shareCookies", "timeout"};
  enum { followRedirects, shareCookies, timeout };
  const auto m = read.members(value, keys);
  if (!read.ok) return {};
  return {read.boolean(m[followRedirects]), read.number(m[timeout]), read.boolean(m[shareCookies])};
}

ComposerRequest request(DirectRead& read, element value) {
  static constexpr std::array<std::string_view, 13> keys = {
      "auth",   "body", "captureSequence", "checks", "extractions", "headers", "id", "kind",
      "method", "name", "options",         "params", "url"};
  enum { auth_, body_, captureSequence, checks, extractions, headers, id, kind, method, name, options_, params, url };
  const auto m = read.members(value, keys);
  if (!read.ok) return {};
  return {read.uuidOrNew(m[id]),
          read.text(m[name], "Request"),
          read.choice(m[kind], ComposerRequestKind::http),
          read.text(m[method], "GET"),
          read.text(m[url], ""),
          read.optionalList(m[params], &pair),
          read.optionalList(m[headers], &pair),
          read.optionalRecord(m[auth_], &auth),
          read.optionalRecord(m[body_], &body),
          read.optionalList(m[checks], &check),
          read.optionalList(m[extractions], &extraction),
          read.optionalRecord(m[options_], &options),
          read.optionalInteger(m[captureSequence])};
}

ComposerFolder folder(DirectRead& read, element value) {
  static constexpr std::array<std::string_view, 3> keys = {"id", "name", "requests"};
  enum { id, name, requests };
  const auto m = read.members(value, keys);
  if (!read.ok) return {};
  return {read.uuid(m[id]), read.text(m[name]), read.list(m[requests], &request)};
}

}  // namespace

std::optional<ComposerCollection> FastJsonDocument::collection(Node node) const {
  static constexpr std::array<std::string_view, 5> keys = {"folders", "id", "name", "requests", "variables"};
  enum { folders, id, name, requests, variables };
  DirectRead read;
  const auto m = read.members(unwrap(node), keys);
  if (!read.ok) return std::nullopt;
  ComposerCollection out{read.uuid(m[id]), read.text(m[name]), read.list(m[variables], &pair),
                         read.list(m[requests], &request), read.list(m[folders], &folder)};
  if (!read.ok) return std::nullopt;
  return out;
}

}  // namespace corvane
