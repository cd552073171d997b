#include "corvane/app/inspector/composer/CodeExport.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/records/Base64.hpp"

namespace corvane::CodeExport {
namespace {

using Kind = BodyForm::Kind;

std::string hex(const char* format, unsigned value) {
  char out[16];
  std::snprintf(out, sizeof out, format, value);
  return out;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A variable name the shell, node and every other target read as a name and nothing else.
bool isIdentifier(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A POSIX shell word: single quotes, each "'" written '\''; line breaks stay inside the quotes.
std::string shellWord(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A word that becomes a header line, the method or the URL. A control character there (a line
// break in a header value, say) would start another header on the wire, so such a text is written
// with $'…' escapes: the command shows it plainly, and nothing pasted can hide in it.
std::string lineWord(std::string_view text) {
  if (std::none_of(text.begin(), text.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); })) {
    return shellWord(text);
  }
  std::string out = "$'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (isControl(byte)) {
      out += hex("\\x%02x", byte);
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string escaped(std::string_view text, Language language) {
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (language == Language::javascript && byte == 0xE2 && i + 2 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    if (!isControl(byte)) {
      out += c;
      continue;
    }
    switch (language) {
      case Language::javascript: out += hex("\\u%04x", byte); break;
      case Language::swift: out += byte == 0 ? std::string("\\0") : hex("\\u{%x}", byte); break;
      case Language::python:
      case Language::go:
      case Language::curl: out += hex("\\x%02x", byte); break;
    }
  }
  return out;
}

std::string lastComponent(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::vector<std::string> splitAtPlaceholder(std::string_view value) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = value.find(secretPlaceholder, start);
    parts.emplace_back(value.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + secretPlaceholder.size();
  }
}

struct Renderer {
  Language language;
  std::string variable;

  std::string lit(std::string_view text) const { return literal(text, language); }
  // In curl, a text that goes on a line of the request itself.
  std::string lineLit(std::string_view text) const {
    return language == Language::curl ? lineWord(text) : literal(text, language);
  }
  std::string secret() const { return environmentRead(variable, language); }

  // A value with its placeholders replaced by reads of the variable.
  std::string plain(std::string_view value) const {
    const std::vector<std::string> parts = splitAtPlaceholder(value);
    if (parts.size() == 1) return lineLit(value);
    const std::string separator = language == Language::curl ? "" : " + ";
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) pieces.push_back(secret());
      if (!parts[i].empty()) pieces.push_back(lineLit(parts[i]));
    }
    std::string out;
    for (const std::string& piece : pieces) {
      if (!out.empty()) out += separator;
      out += piece;
    }
    return out;
  }

  std::string expression(std::string_view value) const {
    if (!value.starts_with(basicAuthMarker)) return plain(value);
    const std::string inner =
        plain(std::string(value.substr(basicAuthMarker.size())) + ":" + std::string(secretPlaceholder));
    switch (language) {
      case Language::javascript: return "\"Basic \" + btoa(" + inner + ")";
      case Language::python: return "\"Basic \" + base64.b64encode((" + inner + ").encode()).decode()";
      case Language::swift: return "\"Basic \" + Data((" + inner + ").utf8).base64EncodedString()";
      case Language::go: return "\"Basic \" + base64.StdEncoding.EncodeToString([]byte(" + inner + "))";
      case Language::curl: break;
    }
    return inner;
  }
};

std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += separator;
    out += lines[i];
  }
  return out;
}

bool holdsSecret(const std::vector<HTTPHeader>& headers) {
  return std::any_of(headers.begin(), headers.end(), [](const HTTPHeader& h) {
    return h.value.find(secretPlaceholder) != std::string::npos || h.value.starts_with(basicAuthMarker);
  });
}

bool holdsBasic(const std::vector<HTTPHeader>& headers) {
  return std::any_of(headers.begin(), headers.end(),
                     [](const HTTPHeader& h) { return h.value.starts_with(basicAuthMarker); });
}

// A -F file path in curl's own quoting when its form syntax would cut the path at ";" or ",".
std::string curlFormPath(const std::string& path) {
  if (path.find_first_of(";,\"\\") == std::string::npos) return path;
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string renderCurl(const Renderer& r, const PreparedRequest& request, bool followRedirects) {
  std::string first = "curl";
  if (request.method == "HEAD") {
    first += " --head";
  } else if (request.method != "GET") {
    first += " -X " + r.lineLit(request.method);
  }
  if (followRedirects) first += " -L";
  // curl reads brackets and braces as ranges to expand into several requests.
  if (request.url.find_first_of("[]{}") != std::string::npos) first += " --globoff";
  first += " " + r.lineLit(request.url);
  std::vector<std::string> lines{first};
  for (const HTTPHeader& header : exportHeaders(request)) {
    if (header.value.starts_with(basicAuthMarker)) {
      lines.push_back("-u " + r.lineLit(header.value.substr(basicAuthMarker.size()) + ":") + r.secret());
    } else {
      lines.push_back("-H " + r.plain(header.name + ": " + header.value));
    }
  }
  const BodyForm form = bodyForm(request);
  switch (form.kind) {
    case Kind::text: lines.push_back("--data-raw " + r.lit(form.text)); break;
    case Kind::binary: lines.push_back("--data-binary @body.bin"); break;
    case Kind::multipart:
      for (const PreparedPart& part : form.parts) {
        if (part.filePath) {
          std::string word = part.name + "=@" + curlFormPath(*part.filePath);
          if (part.contentType) word += ";type=" + *part.contentType;
          lines.push_back("-F " + r.lit(word));
        } else {
          lines.push_back("--form-string " + r.lit(part.name + "=" + part.value));
        }
      }
      break;
    case Kind::none: break;
  }
  return joined(lines, " \\\n  ");
}

std::string renderJavaScript(const Renderer& r, const PreparedRequest& request, bool followRedirects) {
  std::vector<std::string> lines;
  const BodyForm form = bodyForm(request);
  if (form.kind == Kind::multipart) {
    if (std::any_of(form.parts.begin(), form.parts.end(), [](const auto& p) { return p.filePath.has_value(); })) {
      // Debian 12's node (18) has no fs.openAsBlob: the file is read whole into a Blob.
      lines.push_back("import { readFileSync } from \"node:fs\";\n");
    }
    lines.push_back("const form = new FormData();");
    for (const PreparedPart& part : form.parts) {
      if (part.filePath) {
        const std::string type = part.contentType ? ", { type: " + r.lit(*part.contentType) + " }" : "";
        lines.push_back("form.append(" + r.lit(part.name) + ", new Blob([readFileSync(" + r.lit(*part.filePath) + ")]" +
                        type + "), " + r.lit(lastComponent(*part.filePath)) + ");");
      } else {
        lines.push_back("form.append(" + r.lit(part.name) + ", " + r.lit(part.value) + ");");
      }
    }
    lines.emplace_back();
  }
  lines.push_back("const response = await fetch(" + r.lit(request.url) + ", {");
  lines.push_back("  method: " + r.lit(request.method) + ",");
  const std::vector<HTTPHeader> headers = exportHeaders(request);
  if (!headers.empty()) {
    lines.emplace_back("  headers: {");
    for (const HTTPHeader& h : headers) lines.push_back("    " + r.lit(h.name) + ": " + r.expression(h.value) + ",");
    lines.emplace_back("  },");
  }
  switch (form.kind) {
    case Kind::text: lines.push_back("  body: " + r.lit(form.text) + ","); break;
    case Kind::binary:
      lines.push_back("  body: Uint8Array.from(atob(" + r.lit(base64Encode(form.bytes)) +
                      "), (c) => c.charCodeAt(0)),");
      break;
    case Kind::multipart: lines.emplace_back("  body: form,"); break;
    case Kind::none: break;
  }
  if (!followRedirects) lines.emplace_back("  redirect: \"manual\",");
  lines.emplace_back("});");
  lines.emplace_back("console.log(response.status);");
  lines.emplace_back("console.log(await response.text());");
  return joined(lines, "\n");
}

std::string renderPython(const Renderer& r, const PreparedRequest& request, bool followRedirects) {
  const std::vector<HTTPHeader> headers = exportHeaders(request);
  const BodyForm form = bodyForm(request);
  std::vector<std::string> arguments{"    " + r.lit(request.method) + ",", "    " + r.lit(request.url) + ","};
  if (!headers.empty()) {
    arguments.emplace_back("    headers={");
    for (const HTTPHeader& h : headers)
      arguments.push_back("        " + r.lit(h.name) + ": " + r.expression(h.value) + ",");
    arguments.emplace_back("    },");
  }
  switch (form.kind) {
    case Kind::text: arguments.push_back("    data=" + r.lit(form.text) + ".encode(\"utf-8\"),"); break;
    case Kind::binary:
      arguments.push_back("    data=base64.b64decode(" + r.lit(base64Encode(form.bytes)) + "),");
      break;
    case Kind::multipart: {
      std::vector<std::string> fields, files;
      for (const PreparedPart& part : form.parts) {
        if (part.filePath) {
          std::string line = "        " + r.lit(part.name) + ": (" + r.lit(lastComponent(*part.filePath)) + ", open(" +
                             r.lit(*part.filePath) + ", \"rb\")";
          if (part.contentType) line += ", " + r.lit(*part.contentType);
          files.push_back(line + "),");
        } else {
          fields.push_back("        " + r.lit(part.name) + ": " + r.lit(part.value) + ",");
        }
      }
      if (!fields.empty()) {
        arguments.emplace_back("    data={");
        arguments.insert(arguments.end(), fields.begin(), fields.end());
        arguments.emplace_back("    },");
      }
      if (!files.empty()) {
        arguments.emplace_back("    files={");
        arguments.insert(arguments.end(), files.begin(), files.end());
        arguments.emplace_back("    },");
      }
      break;
    }
    case Kind::none: break;
  }
  arguments.push_back(std::string("    allow_redirects=") + (followRedirects ? "True" : "False") + ",");
  arguments.emplace_back("    timeout=30,");
  std::set<std::string> modules;
  if (holdsSecret(headers)) modules.insert("os");
  if (holdsBasic(headers) || form.kind == Kind::binary) modules.insert("base64");
  std::vector<std::string> lines;
  for (const std::string& module : modules) lines.push_back("import " + module);
  lines.emplace_back("import requests");
  lines.emplace_back();
  lines.emplace_back("response = requests.request(");
  lines.insert(lines.end(), arguments.begin(), arguments.end());
  lines.emplace_back(")");
  lines.emplace_back("print(response.status_code)");
  lines.emplace_back("print(response.text)");
  return joined(lines, "\n");
}

std::string renderSwift(const Renderer& r, const PreparedRequest& request) {
  std::vector<std::string> lines{"import Foundation", ""};
  lines.push_back("var request = URLRequest(url: URL(string: " + r.lit(request.url) + ")!)");
  lines.push_back("request.httpMethod = " + r.lit(request.method));
  for (const HTTPHeader& h : exportHeaders(request)) {
    lines.push_back("request.addValue(" + r.expression(h.value) + ", forHTTPHeaderField: " + r.lit(h.name) + ")");
  }
  const BodyForm form = bodyForm(request);
  const auto swiftEscape = [](std::string_view text) { return escaped(text, Language::swift); };
  switch (form.kind) {
    case Kind::text: lines.push_back("request.httpBody = Data(" + r.lit(form.text) + ".utf8)"); break;
    case Kind::binary:
      lines.push_back("request.httpBody = Data(base64Encoded: " + r.lit(base64Encode(form.bytes)) + ")");
      break;
    case Kind::multipart:
      lines.emplace_back("let boundary = \"Boundary-\\(UUID().uuidString)\"");
      lines.emplace_back(
          "request.setValue(\"multipart/form-data; boundary=\\(boundary)\", forHTTPHeaderField: \"Content-Type\")");
      lines.emplace_back("var body = Data()");
      for (const PreparedPart& part : form.parts) {
        std::string head =
            "body.append(Data(\"--\\(boundary)\\r\\nContent-Disposition: form-data; name=\\\"" + swiftEscape(part.name);
        if (part.filePath) {
          head += "\\\"; filename=\\\"" + swiftEscape(lastComponent(*part.filePath)) +
                  "\\\"\\r\\nContent-Type: " + swiftEscape(part.contentType.value_or("application/octet-stream")) +
                  "\\r\\n\\r\\n\".utf8))";
          lines.push_back(head);
          lines.push_back("body.append(try Data(contentsOf: URL(fileURLWithPath: " + r.lit(*part.filePath) + ")))");
        } else {
          lines.push_back(head + "\\\"\\r\\n\\r\\n\".utf8))");
          lines.push_back("body.append(Data(" + r.lit(part.value) + ".utf8))");
        }
        lines.emplace_back("body.append(Data(\"\\r\\n\".utf8))");
      }
      lines.emplace_back("body.append(Data(\"--\\(boundary)--\\r\\n\".utf8))");
      lines.emplace_back("request.httpBody = body");
      break;
    case Kind::none: break;
  }
  lines.emplace_back();
  lines.emplace_back("let (data, response) = try await URLSession.shared.data(for: request)");
  lines.emplace_back("print((response as? HTTPURLResponse)?.statusCode ?? 0)");
  lines.emplace_back("print(String(decoding: data, as: UTF8.self))");
  return joined(lines, "\n");
}

std::string renderGo(const Renderer& r, const PreparedRequest& request, bool followRedirects) {
  const std::string check = "\tif err != nil {\n\t\tpanic(err)\n\t}";
  const std::vector<HTTPHeader> headers = exportHeaders(request);
  const BodyForm form = bodyForm(request);
  std::set<std::string> modules = {"fmt", "io", "net/http"};
  std::vector<std::string> body;
  std::string reader = "nil";
  switch (form.kind) {
    case Kind::binary:
      modules.insert({"bytes", "encoding/base64"});
      body.push_back("\tpayload, err := base64.StdEncoding.DecodeString(" + r.lit(base64Encode(form.bytes)) + ")");
      body.push_back(check);
      reader = "bytes.NewReader(payload)";
      break;
    case Kind::multipart:
      modules.insert({"bytes", "mime/multipart"});
      body.emplace_back("\tvar payload bytes.Buffer");
      body.emplace_back("\tform := multipart.NewWriter(&payload)");
      for (const PreparedPart& part : form.parts) {
        if (part.filePath) {
          modules.insert("os");
          body.push_back("\tfile, err := os.Open(" + r.lit(*part.filePath) + ")");
          body.push_back(check);
          body.push_back("\tpart, err := form.CreateFormFile(" + r.lit(part.name) + ", " +
                         r.lit(lastComponent(*part.filePath)) + ")");
          body.push_back(check);
          body.emplace_back("\tio.Copy(part, file)");
          body.emplace_back("\tfile.Close()");
        } else {
          body.push_back("\tform.WriteField(" + r.lit(part.name) + ", " + r.lit(part.value) + ")");
        }
      }
      body.emplace_back("\tform.Close()");
      reader = "&payload";
      break;
    case Kind::text:
      modules.insert("strings");
      reader = "strings.NewReader(" + r.lit(form.text) + ")";
      break;
    case Kind::none: break;
  }
  for (const HTTPHeader& h : headers) {
    if (h.value.find(secretPlaceholder) != std::string::npos) modules.insert("os");
    if (h.value.starts_with(basicAuthMarker)) modules.insert({"os", "encoding/base64"});
  }
  std::vector<std::string> lines{"package main", "", "import ("};
  for (const std::string& module : modules) lines.push_back("\t\"" + module + "\"");
  lines.insert(lines.end(), {")", "", "func main() {"});
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("\treq, err := http.NewRequest(" + r.lit(request.method) + ", " + r.lit(request.url) + ", " + reader +
                  ")");
  lines.push_back(check);
  for (const HTTPHeader& h : headers)
    lines.push_back("\treq.Header.Add(" + r.lit(h.name) + ", " + r.expression(h.value) + ")");
  if (form.kind == Kind::multipart)
    lines.emplace_back("\treq.Header.Set(\"Content-Type\", form.FormDataContentType())");
  lines.emplace_back(followRedirects ? "\tclient := http.DefaultClient"
                                     : "\tclient := &http.Client{CheckRedirect: func(*http.Request, []*http.Request) "
                                       "error { return http.ErrUseLastResponse }}");
  lines.emplace_back("\tresp, err := client.Do(req)");
  lines.push_back(check);
  lines.insert(lines.end(), {"\tdefer resp.Body.Close()", "\tdata, _ := io.ReadAll(resp.Body)",
                             "\tfmt.Println(resp.Status)", "\tfmt.Println(string(data))", "}"});
  return joined(fixShortDeclarations(std::move(lines)), "\n");
}

}  // namespace

std::string_view rawValue(Language language) {
  switch (language) {
    case Language::curl: return "curl";
    case Language::javascript: return "javascript";
    case Language::python: return "python";
    case Language::swift: return "swift";
    case Language::go: return "go";
  }
  return "curl";
}

std::span<const Language> allLanguages() {
  static constexpr std::array languages = {Language::curl, Language::javascript, Language::python, Language::swift,
                                           Language::go};
  return languages;
}

std::optional<Language> languageNamed(std::string_view text) {
  for (const Language language : allLanguages()) {
    if (rawValue(language) == text) return language;
  }
  return std::nullopt;
}

std::optional<Input> exportInput(const ComposerRequest& draft, const VariableResolver& variables,
                                 const ComposerSecrets& secrets, bool keepVariables, bool includeSecret) {
  const ComposerAuthKind kind = draft.auth.kind;
  const auto prepared = [&](const VariableResolver& resolver,
                            const ComposerSecrets& source) -> std::optional<PreparedRequest> {
    auto out = PreparedRequest::prepare(draft, resolver, source, false);
    if (!out) return std::nullopt;
    return std::move(*out);
  };
  if (keepVariables) {
    // Every name the request uses, "$" names too, stands for itself: its reference comes out as
    // {{name}} and is not missing. Only a name met in the secret's placeholder is reported.
    VariableResolver::Layer own;
    for (const std::string& name : VariableSyntax::names(draft)) own.emplace(name, keptVariable(name));
    const VariableResolver kept{{std::move(own), {}, {}},
                                [](std::string_view name) -> std::optional<std::string> { return keptVariable(name); }};
    std::string placeholder;
    switch (kind) {
      case ComposerAuthKind::bearer: placeholder = keptVariable("token"); break;
      case ComposerAuthKind::basic: placeholder = keptVariable("password"); break;
      case ComposerAuthKind::apiKey: placeholder = keptVariable("apiKey"); break;
      case ComposerAuthKind::none: break;
    }
    auto request = prepared(kept, FixedSecrets(FixedSecrets::Table{{draft.auth.secretRef, placeholder}}));
    if (!request) return std::nullopt;
    return Input{std::move(*request), std::nullopt};
  }
  if (includeSecret || kind == ComposerAuthKind::none) {
    auto request = prepared(variables, secrets);
    if (!request) return std::nullopt;
    return Input{std::move(*request), std::nullopt};
  }
  auto request =
      prepared(variables, FixedSecrets(FixedSecrets::Table{{draft.auth.secretRef, std::string(secretPlaceholder)}}));
  if (!request) return std::nullopt;
  if (kind == ComposerAuthKind::basic) {
    const std::string user = variables.resolve(draft.auth.username).text;
    const std::string credentials = user + ":" + std::string(secretPlaceholder);
    const std::string computed =
        "Basic " +
        base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size()));
    for (HTTPHeader& header : request->headers) {
      if (header.isNamed("Authorization") && header.value == computed)
        header.value = std::string(basicAuthMarker) + user;
    }
  }
  Input input{std::move(*request), std::nullopt};
  if (holdsSecret(input.request.headers)) {
    input.secretVariable = kind == ComposerAuthKind::bearer  ? "TOKEN"
                           : kind == ComposerAuthKind::basic ? "PASSWORD"
                                                             : "API_KEY";
  }
  return input;
}

BodyForm bodyForm(const PreparedRequest& request) {
  if (request.bodyKind == ComposerBodyKind::multipart) return {Kind::multipart, {}, {}, request.parts};
  if (!request.body || request.body->empty()) return {};
  const std::string text(request.body->begin(), request.body->end());
  if (isWellFormedUtf8(text) && text.find('\0') == std::string::npos) return {Kind::text, text, {}, {}};
  return {Kind::binary, {}, *request.body, {}};
}

std::vector<HTTPHeader> exportHeaders(const PreparedRequest& request) {
  std::vector<HTTPHeader> out;
  for (const HTTPHeader& header : request.headers) {
    const std::string name = asciiLowercased(header.name);
    if (name == "content-length" || name == "host" || name == "connection") continue;
    if (request.bodyKind == ComposerBodyKind::multipart && name == "content-type") continue;
    out.push_back(header);
  }
  return out;
}

std::string literal(std::string_view text, Language language) {
  if (language == Language::curl) return shellWord(text);
  return "\"" + escaped(text, language) + "\"";
}

std::string environmentRead(std::string_view variable, Language language) {
  const std::string name(variable);
  switch (language) {
    case Language::curl: return "\"$" + name + "\"";
    case Language::javascript: return "process.env." + name;
    case Language::python: return "os.environ[" + literal(name, language) + "]";
    case Language::swift: return "(ProcessInfo.processInfo.environment[" + literal(name, language) + "] ?? \"\")";
    case Language::go: return "os.Getenv(" + literal(name, language) + ")";
  }
  return name;
}

std::string secretNote(std::string_view variable, Language language) {
  std::string reading;
  switch (language) {
    case Language::curl: reading = "$" + std::string(variable); break;
    case Language::swift: reading = "ProcessInfo.processInfo.environment[" + literal(variable, language) + "]"; break;
    default: reading = environmentRead(variable, language); break;
  }
  return "The secret is not in this code. Set " + std::string(variable) + " in the environment; the code reads " +
         reading + ".";
}

std::string keptVariable(std::string_view name) { return "{{" + std::string(name) + "}}"; }

std::string render(const Input& input, Language language, bool followRedirects) {
  // The variable's name reaches the shell and the source unquoted, so only a plain name is used.
  std::string variable = input.secretVariable.value_or("SECRET");
  if (!isIdentifier(variable)) variable = "SECRET";
  const Renderer renderer{language, std::move(variable)};
  switch (language) {
    case Language::curl: return renderCurl(renderer, input.request, followRedirects);
    case Language::javascript: return renderJavaScript(renderer, input.request, followRedirects);
    case Language::python: return renderPython(renderer, input.request, followRedirects);
    case Language::swift: return renderSwift(renderer, input.request);
    case Language::go: return renderGo(renderer, input.request, followRedirects);
  }
  return {};
}

std::vector<std::string> fixShortDeclarations(std::vector<std::string> lines) {
  std::set<std::string> declared;
  for (std::string& line : lines) {
    const std::size_t at = line.find(" := ");
    if (at == std::string::npos) continue;
    bool anyNew = false;
    const std::string_view names = trimmed(std::string_view(line).substr(0, at), asciiWhitespace);
    std::size_t start = 0;
    while (start <= names.size()) {
      const std::size_t comma = std::min(names.find(',', start), names.size());
      const std::string name(trimmed(names.substr(start, comma - start), asciiWhitespace));
      start = comma + 1;
      if (name.empty()) continue;
      if (name != "_" && !declared.contains(name)) anyNew = true;
      declared.insert(name);
    }
    if (!anyNew) line.replace(at, 4, " = ");
  }
  return lines;
}

}  // namespace corvane::CodeExport
