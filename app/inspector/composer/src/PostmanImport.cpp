#include "corvane/app/inspector/composer/PostmanImport.hpp"

#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane::PostmanImport {
namespace {

using Value = json::Value;
using Parameters = std::map<std::string, std::string>;

const Value* member(const Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textAt(const Value& object, std::string_view key) {
  const Value* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

const Value* objectAt(const Value& object, std::string_view key) {
  const Value* value = member(object, key);
  return value && value->is_object() ? value : nullptr;
}

// An array whose elements are all objects.
const Value* objectsAt(const Value& object, std::string_view key) {
  const Value* value = member(object, key);
  if (!value || !value->is_array()) return nullptr;
  for (const Value& element : *value) {
    if (!element.is_object()) return nullptr;
  }
  return value;
}

std::string textForm(const Value& value) { return value.is_string() ? value.get<std::string>() : json::write(value); }

bool disabled(const Value& entry) {
  const Value* flag = member(entry, "disabled");
  return flag && flag->is_boolean() && flag->get<bool>();
}

std::optional<ComposerPair> pair(const Value& entry) {
  const auto key = textAt(entry, "key");
  if (!key) return std::nullopt;
  const Value* value = member(entry, "value");
  return ComposerPair{Uuid::random(), *key, value ? textForm(*value) : "", !disabled(entry)};
}

std::vector<ComposerPair> pairs(const Value& object, std::string_view key) {
  std::vector<ComposerPair> out;
  if (const Value* entries = objectsAt(object, key)) {
    for (const Value& entry : *entries) {
      if (auto row = pair(entry)) out.push_back(std::move(*row));
    }
  }
  return out;
}

std::optional<ComposerPart> part(const Value& entry) {
  const auto key = textAt(entry, "key");
  if (!key) return std::nullopt;
  ComposerPart out;
  out.name = *key;
  out.enabled = !disabled(entry);
  out.contentType = textAt(entry, "contentType");
  if (textAt(entry, "type") == "file") {
    const Value* src = member(entry, "src");
    if (src && src->is_string()) {
      out.filePath = src->get<std::string>();
    } else if (src && src->is_array() && !src->empty() &&
               std::all_of(src->begin(), src->end(), [](const Value& v) { return v.is_string(); })) {
      out.filePath = src->front().get<std::string>();
    }
  } else if (const Value* value = member(entry, "value")) {
    out.value = textForm(*value);
  }
  return out;
}

Parameters authParameters(const Value* parameters) {
  Parameters out;
  if (!parameters) return out;
  if (parameters->is_array()) {
    for (const Value& entry : *parameters) {
      const auto key = textAt(entry, "key");
      if (!key) continue;
      if (const Value* value = member(entry, "value")) {
        out[*key] = textForm(*value);
      } else {
        out.erase(*key);
      }
    }
  } else if (parameters->is_object()) {
    for (const auto& [name, value] : parameters->items()) out[name] = textForm(value);
  }
  return out;
}

void readBody(const Value& body, ComposerRequest& request) {
  const auto mode = textAt(body, "mode");
  if (!mode) return;
  if (*mode == "raw") {
    const std::string text = textAt(body, "raw").value_or("");
    std::optional<std::string> language;
    if (const Value* options = objectAt(body, "options")) {
      if (const Value* raw = objectAt(*options, "raw")) language = textAt(*raw, "language");
    }
    std::optional<std::string> contentType;
    for (const ComposerPair& header : request.headers) {
      if (equalsIgnoringASCIICase(header.name, "Content-Type")) {
        contentType = header.value;
        break;
      }
    }
    request.body.text = text;
    if (language == "json" || (contentType && asciiLowercased(*contentType).find("json") != std::string::npos)) {
      request.body.kind = ComposerBodyKind::json;
    } else {
      request.body.kind = ComposerBodyKind::raw;
      request.body.rawContentType = contentType.value_or("text/plain");
    }
  } else if (*mode == "urlencoded") {
    request.body.kind = ComposerBodyKind::form;
    request.body.form = pairs(body, "urlencoded");
  } else if (*mode == "formdata") {
    request.body.kind = ComposerBodyKind::multipart;
    if (const Value* entries = objectsAt(body, "formdata")) {
      for (const Value& entry : *entries) {
        if (auto one = part(entry)) request.body.parts.push_back(std::move(*one));
      }
    }
  } else if (*mode == "graphql") {
    request.kind = ComposerRequestKind::graphql;
    request.method = "POST";
    request.body.kind = ComposerBodyKind::graphql;
    const Value* graphql = objectAt(body, "graphql");
    const Value empty = Value::object();
    request.body.graphQLQuery = textAt(graphql ? *graphql : empty, "query").value_or("");
    request.body.graphQLVariables = textAt(graphql ? *graphql : empty, "variables").value_or("");
  }
}

void applyAuth(const Value* auth, ComposerRequest& request, std::map<std::string, std::string>& secrets) {
  if (!auth) return;
  const auto type = textAt(*auth, "type");
  if (!type) return;
  const Parameters parameters = authParameters(member(*auth, *type));
  const auto parameter = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = parameters.find(name);
    if (found == parameters.end()) return std::nullopt;
    return found->second;
  };
  std::optional<std::string> secret;
  if (*type == "bearer") {
    request.auth.kind = ComposerAuthKind::bearer;
    secret = parameter("token");
  } else if (*type == "basic") {
    request.auth.kind = ComposerAuthKind::basic;
    request.auth.username = parameter("username").value_or("");
    secret = parameter("password");
  } else if (*type == "apikey") {
    const auto in = parameter("in");
    if (!in || *in == "header") {
      request.auth.kind = ComposerAuthKind::apiKey;
      request.auth.headerName = parameter("key").value_or("X-API-Key");
      secret = parameter("value");
    } else {
      // A key meant for the query is a parameter like any other; it is in the URL either way.
      request.params.push_back(
          {Uuid::random(), parameter("key").value_or("api_key"), parameter("value").value_or(""), true});
    }
  }
  if (secret) secrets[request.auth.secretRef] = *secret;
  if (request.auth.kind == ComposerAuthKind::bearer || request.auth.kind == ComposerAuthKind::basic) {
    std::erase_if(request.headers,
                  [](const ComposerPair& h) { return equalsIgnoringASCIICase(h.name, "Authorization"); });
  }
}

std::optional<ComposerRequest> request(const Value* value, const std::string& name, const Value* inherited,
                                       std::map<std::string, std::string>& secrets) {
  if (!value) return std::nullopt;
  ComposerRequest out;
  out.name = name;
  out.url.clear();
  if (value->is_string()) {
    SplitURL split = splitQuery(value->get<std::string>());
    out.url = std::move(split.url);
    out.params = std::move(split.query);
    return out;
  }
  if (!value->is_object()) return std::nullopt;
  out.method = asciiUppercased(textAt(*value, "method").value_or("GET"));
  if (const Value* url = member(*value, "url")) {
    if (url->is_string()) {
      SplitURL split = splitQuery(url->get<std::string>());
      out.url = std::move(split.url);
      out.params = std::move(split.query);
    } else if (url->is_object()) {
      SplitURL split = splitQuery(textAt(*url, "raw").value_or(""));
      out.url = std::move(split.url);
      out.params = std::move(split.query);
      if (objectsAt(*url, "query")) out.params = pairs(*url, "query");
    }
  }
  out.headers = pairs(*value, "header");
  if (const Value* body = objectAt(*value, "body")) readBody(*body, out);
  const Value* own = objectAt(*value, "auth");
  applyAuth(own ? own : inherited, out, secrets);
  if (out.body.kind == ComposerBodyKind::json) {
    std::erase_if(out.headers, [](const ComposerPair& h) {
      return equalsIgnoringASCIICase(h.name, "Content-Type") && asciiLowercased(h.value) == "application/json";
    });
  }
  return out;
}

void addItems(const Value& items, const std::optional<std::string>& folder, const Value* inherited, Result& result) {
  for (const Value& item : items) {
    const std::string name = textAt(item, "name").value_or("Untitled");
    const Value* own = objectAt(item, "auth");
    const Value* auth = own ? own : inherited;
    if (const Value* children = objectsAt(item, "item")) {
      const std::string path = folder ? *folder + " / " + name : name;
      result.collection.folders.push_back(ComposerFolder{Uuid::random(), path, {}});
      addItems(*children, path, auth, result);
      continue;
    }
    auto read = request(member(item, "request"), name, auth, result.secrets);
    if (!read) continue;
    std::vector<ComposerFolder>& folders = result.collection.folders;
    const auto target = folder ? std::find_if(folders.rbegin(), folders.rend(),
                                              [&](const ComposerFolder& f) { return f.name == *folder; })
                               : folders.rend();
    if (target != folders.rend()) {
      target->requests.push_back(std::move(*read));
    } else {
      result.collection.requests.push_back(std::move(*read));
    }
  }
}

}  // namespace

std::expected<Result, ComposerImportError> parse(std::span<const std::uint8_t> bytes) {
  const auto document = json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!document || !document->is_object()) return std::unexpected(ComposerImportError::invalidJSON);
  const Value* info = objectAt(*document, "info");
  const Value* items = objectsAt(*document, "item");
  if (!info || !items) return std::unexpected(ComposerImportError::unknownFormat);
  Result result;
  result.collection.name = textAt(*info, "name").value_or("Imported");
  result.collection.variables = pairs(*document, "variable");
  addItems(*items, std::nullopt, objectAt(*document, "auth"), result);
  std::erase_if(result.collection.folders, [](const ComposerFolder& f) { return f.requests.empty(); });
  return result;
}

}  // namespace corvane::PostmanImport
