#include "corvane/app/inspector/composer/CurlImport.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <set>

#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane::CurlImport {
namespace {

using Error = ComposerImportError;

const std::set<std::string_view, std::less<>>& optionsWithArgument() {
  static const std::set<std::string_view, std::less<>> options = {"-X",
                                                                  "--request",
                                                                  "-H",
                                                                  "--header",
                                                                  "-d",
                                                                  "--data",
                                                                  "--data-raw",
                                                                  "--data-binary",
                                                                  "--data-ascii",
                                                                  "--data-urlencode",
                                                                  "--json",
                                                                  "-u",
                                                                  "--user",
                                                                  "--oauth2-bearer",
                                                                  "-F",
                                                                  "--form",
                                                                  "--form-string",
                                                                  "-A",
                                                                  "--user-agent",
                                                                  "-e",
                                                                  "--referer",
                                                                  "-b",
                                                                  "--cookie",
                                                                  "-m",
                                                                  "--max-time",
                                                                  "--url",
                                                                  "--connect-timeout",
                                                                  "-o",
                                                                  "--output",
                                                                  "-w",
                                                                  "--write-out",
                                                                  "-x",
                                                                  "--proxy",
                                                                  "--cacert",
                                                                  "--cert",
                                                                  "-E",
                                                                  "--key",
                                                                  "-T",
                                                                  "--upload-file",
                                                                  "-r",
                                                                  "--range",
                                                                  "--retry",
                                                                  "--resolve",
                                                                  "-c",
                                                                  "--cookie-jar",
                                                                  "--max-redirs",
                                                                  "-K",
                                                                  "--config",
                                                                  "--interface",
                                                                  "-U",
                                                                  "--proxy-user",
                                                                  "-D",
                                                                  "--dump-header"};
  return options;
}

// What the option scan gathers before the request is built.
struct Gathered {
  std::optional<std::string> url;
  std::optional<std::string> method;
  std::vector<ComposerPair> headers;
  std::vector<std::string> data;
  std::optional<std::string> json;
  std::optional<std::string> user;
  std::optional<std::string> bearer;
  std::vector<ComposerPart> parts;
  double timeout = ComposerOptions{}.timeout;
  bool get = false;
  bool head = false;
};

void addHeader(Gathered& gathered, std::string name, std::string value) {
  gathered.headers.push_back({Uuid::random(), std::move(name), std::move(value), true});
}

void apply(Gathered& gathered, std::string_view option, const std::string& argument) {
  const auto is = [&](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), option) != names.end();
  };
  if (is({"-X", "--request"})) {
    gathered.method = asciiUppercased(argument);
  } else if (is({"-H", "--header"})) {
    const std::size_t colon = argument.find(':');
    if (colon == std::string::npos) return;
    addHeader(gathered, std::string(trimmed(std::string_view(argument).substr(0, colon))),
              std::string(trimmed(std::string_view(argument).substr(colon + 1))));
  } else if (is({"-d", "--data", "--data-raw", "--data-binary", "--data-ascii"})) {
    gathered.data.push_back(argument);
  } else if (option == "--data-urlencode") {
    gathered.data.push_back(encodeDataArgument(argument));
  } else if (option == "--json") {
    gathered.json = gathered.json.value_or("") + argument;
  } else if (is({"-u", "--user"})) {
    gathered.user = argument;
  } else if (option == "--oauth2-bearer") {
    gathered.bearer = argument;
  } else if (is({"-F", "--form"})) {
    gathered.parts.push_back(formPart(argument, false));
  } else if (option == "--form-string") {
    gathered.parts.push_back(formPart(argument, true));
  } else if (is({"-A", "--user-agent"})) {
    addHeader(gathered, "User-Agent", argument);
  } else if (is({"-e", "--referer"})) {
    addHeader(gathered, "Referer", argument);
  } else if (is({"-b", "--cookie"})) {
    // Without "=" the argument names a cookie file, which is never read.
    if (argument.find('=') != std::string::npos) addHeader(gathered, "Cookie", argument);
  } else if (is({"-m", "--max-time"})) {
    gathered.timeout = plainDecimal(argument).value_or(ComposerOptions{}.timeout);
  } else if (option == "--url") {
    gathered.url = argument;
  }
}

void scan(Gathered& gathered, const std::vector<std::string>& words) {
  const auto& options = optionsWithArgument();
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    std::optional<std::string> option, inlineArgument;
    if (word.starts_with("--") && word.find('=') != std::string::npos &&
        options.contains(std::string_view(word).substr(0, word.find('=')))) {
      option = word.substr(0, word.find('='));
      inlineArgument = word.substr(word.find('=') + 1);
    } else if (word.size() >= 3 && word[0] == '-' && word[1] != '-' &&
               options.contains(std::string_view(word).substr(0, 2))) {
      option = word.substr(0, 2);
      inlineArgument = word.substr(2);
    } else if (options.contains(word)) {
      option = word;
    }
    if (option) {
      if (!inlineArgument) {
        // An option at the end without its argument ends the scan; what was gathered stands.
        if (i + 1 >= words.size()) return;
        inlineArgument = words[++i];
      }
      apply(gathered, *option, *inlineArgument);
    } else if (word.size() >= 2 && word[0] == '-') {
      if (word == "-G" || word == "--get") gathered.get = true;
      if (word == "-I" || word == "--head") gathered.head = true;
      if (word.size() >= 3 && word[1] != '-') {
        if (word.find('G') != std::string::npos) gathered.get = true;
        if (word.find('I') != std::string::npos) gathered.head = true;
      }
    } else if (!gathered.url) {
      gathered.url = word;
    }
  }
}

std::string joinedData(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += '&';
    out += item;
  }
  return out;
}

std::string pretty(const std::string& text) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return InspectorFormat::prettyBody(bytes, "  ").value_or(text);
}

bool isJSONContainer(const std::string& text) {
  const auto parsed = json::parse(text);
  return parsed && (parsed->is_object() || parsed->is_array());
}

// "~" or "~user" at the front of a path, as the shell would expand it; an unknown user stays.
std::string homeExpanded(const std::string& path) {
  if (!path.starts_with('~')) return path;
  const std::size_t slash = std::min(path.find('/'), path.size());
  const std::string user = path.substr(1, slash - 1);
  const passwd* entry = user.empty() ? ::getpwuid(::geteuid()) : ::getpwnam(user.c_str());
  if (entry == nullptr || entry->pw_dir == nullptr) return path;
  return std::string(entry->pw_dir) + path.substr(slash);
}

}  // namespace

std::expected<std::vector<std::string>, ComposerImportError> tokenize(std::string_view input) {
  std::string text;
  text.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
    text += input[i];
  }
  std::vector<std::string> words;
  std::string word;
  bool present = false;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (present) words.push_back(std::move(word));
      word.clear();
      present = false;
    } else if (c == '\\') {
      if (i + 1 >= n) continue;
      if (text[i + 1] != '\n') {
        word += text[i + 1];
        present = true;
      }
      ++i;
    } else if (c == '\'') {
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string::npos) return std::unexpected(Error::unterminatedQuote);
      word.append(text, i + 1, close - i - 1);
      present = true;
      i = close;
    } else if (c == '"') {
      std::size_t j = i + 1;
      for (; j < n && text[j] != '"'; ++j) {
        if (text[j] == '\\' && j + 1 < n) {
          const char next = text[j + 1];
          if (next == '"' || next == '\\' || next == '$' || next == '`') {
            word += next;
            ++j;
          } else if (next == '\n') {
            ++j;
          } else {
            word += '\\';
          }
        } else {
          word += text[j];
        }
      }
      if (j >= n) return std::unexpected(Error::unterminatedQuote);
      present = true;
      i = j;
    } else if (c == '$' && i + 1 < n && text[i + 1] == '\'') {
      std::size_t j = i + 2;
      for (; j < n && text[j] != '\''; ++j) {
        if (text[j] != '\\') {
          word += text[j];
          continue;
        }
        if (j + 1 >= n) {
          word += '\\';
          continue;
        }
        const char next = text[++j];
        switch (next) {
          case 'n': word += '\n'; break;
          case 't': word += '\t'; break;
          case 'r': word += '\r'; break;
          case '0': word += '\0'; break;
          default: word += next; break;
        }
      }
      if (j >= n) return std::unexpected(Error::unterminatedQuote);
      present = true;
      i = j;
    } else {
      word += c;
      present = true;
    }
  }
  if (present) words.push_back(std::move(word));
  return words;
}

std::expected<Result, ComposerImportError> parse(std::string_view text) {
  auto words = tokenize(text);
  if (!words) return std::unexpected(words.error());
  if (words->empty() || !((*words)[0] == "curl" || (*words)[0].ends_with("/curl"))) {
    return std::unexpected(Error::notCurl);
  }
  if (words->size() == 1) return std::unexpected(Error::noURL);
  Gathered gathered;
  scan(gathered, *words);
  if (!gathered.url || gathered.url->empty()) return std::unexpected(Error::noURL);
  std::string url = *gathered.url;
  if (url.find("://") == std::string::npos) url.insert(0, "http://");

  Result result;
  ComposerRequest& request = result.request;
  request.name.clear();
  request.headers = gathered.headers;
  request.options.timeout = gathered.timeout;

  std::optional<std::string> secret = headersToPairs(request.headers, request.auth);
  if (gathered.user) {
    request.auth.kind = ComposerAuthKind::basic;
    const std::size_t colon = gathered.user->find(':');
    request.auth.username = gathered.user->substr(0, colon);
    if (colon != std::string::npos) secret = gathered.user->substr(colon + 1);
  }
  if (gathered.bearer) {
    request.auth.kind = ComposerAuthKind::bearer;
    secret = gathered.bearer;
  }
  result.secret = secret;

  if (gathered.get && !gathered.data.empty()) {
    url += url.find('?') != std::string::npos ? '&' : '?';
    url += joinedData(gathered.data);
    gathered.data.clear();
  }
  SplitURL split = splitQuery(url);
  request.url = std::move(split.url);
  request.params = std::move(split.query);

  std::optional<std::string> contentType;
  for (const ComposerPair& header : request.headers) {
    if (equalsIgnoringASCIICase(header.name, "Content-Type")) {
      contentType = asciiLowercased(header.value);
      break;
    }
  }

  bool hasBody = true;
  if (gathered.json) {
    request.body.kind = ComposerBodyKind::json;
    request.body.text = pretty(*gathered.json);
    std::erase_if(request.headers, [](const ComposerPair& h) {
      return equalsIgnoringASCIICase(h.name, "Content-Type") &&
             asciiLowercased(h.value).find("json") != std::string::npos;
    });
    const bool hasAccept = std::any_of(request.headers.begin(), request.headers.end(),
                                       [](const ComposerPair& h) { return equalsIgnoringASCIICase(h.name, "Accept"); });
    if (!hasAccept) request.headers.push_back({Uuid::random(), "Accept", "application/json", true});
  } else if (!gathered.parts.empty()) {
    request.body.kind = ComposerBodyKind::multipart;
    request.body.parts = gathered.parts;
    removeContentTypes(request.headers, "");
  } else if (gathered.data.empty()) {
    hasBody = false;
  } else {
    const std::string data = joinedData(gathered.data);
    const bool typedJSON = contentType && contentType->find("json") != std::string::npos;
    std::optional<std::vector<ComposerPair>> form;
    if (typedJSON || (!contentType && isJSONContainer(data))) {
      request.body.kind = ComposerBodyKind::json;
      request.body.text = pretty(data);
      removeContentTypes(request.headers, "application/json");
    } else if ((!contentType || contentType->find("x-www-form-urlencoded") != std::string::npos) &&
               (form = formBodyToPairs(data))) {
      request.body.kind = ComposerBodyKind::form;
      request.body.form = std::move(*form);
      removeContentTypes(request.headers, "");
    } else {
      request.body.kind = ComposerBodyKind::raw;
      request.body.text = data;
      request.body.rawContentType = contentType.value_or("application/x-www-form-urlencoded");
      removeContentTypes(request.headers, "");
    }
  }

  if (gathered.method) {
    request.method = *gathered.method;
  } else if (!hasBody || gathered.head) {
    request.method = gathered.head ? "HEAD" : "GET";
  } else {
    request.method = gathered.get ? "GET" : "POST";
  }
  request.name = requestName(request.method, request.url);
  return result;
}

ComposerPart formPart(std::string_view argument, bool literal) {
  ComposerPart part;
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) {
    part.name = std::string(argument);
    return part;
  }
  part.name = std::string(argument.substr(0, equals));
  const std::string_view rest = argument.substr(equals + 1);
  if (literal || !(rest.starts_with('@') || rest.starts_with('<'))) {
    part.value = std::string(rest);
    return part;
  }
  // As curl reads it: a path in double quotes (with "\\" and "\"" inside) may hold ";" and ",";
  // a bare one ends at the first ";". The ";type=" parameter gives the part's type, the rest of
  // the word; curl's other parameters are not the Composer's.
  std::string_view tail = rest.substr(1);
  std::string path;
  if (tail.starts_with('"')) {
    std::size_t at = 1;
    for (; at < tail.size() && tail[at] != '"'; ++at) {
      if (tail[at] == '\\' && at + 1 < tail.size() && (tail[at + 1] == '"' || tail[at + 1] == '\\')) ++at;
      path += tail[at];
    }
    tail.remove_prefix(std::min(at + 1, tail.size()));
    tail.remove_prefix(std::min(tail.find(';'), tail.size()));
  } else {
    const std::size_t end = std::min(tail.find(';'), tail.size());
    path = std::string(tail.substr(0, end));
    tail.remove_prefix(end);
  }
  while (tail.starts_with(';')) {
    tail.remove_prefix(1);
    if (tail.starts_with("type=")) {
      std::string type(tail.substr(5));
      if (type.size() >= 2 && type.front() == '"' && type.back() == '"') type = type.substr(1, type.size() - 2);
      part.contentType = std::move(type);
      break;
    }
    tail.remove_prefix(std::min(tail.find(';'), tail.size()));
  }
  part.filePath = homeExpanded(path);
  return part;
}

std::string encodeDataArgument(std::string_view argument) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) return queryEncoded(argument);
  return std::string(argument.substr(0, equals + 1)) + queryEncoded(argument.substr(equals + 1));
}

}  // namespace corvane::CurlImport
