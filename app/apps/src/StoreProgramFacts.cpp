#include "corvane/app/apps/StoreProgramFacts.hpp"

#include <QString>
#include <QXmlStreamReader>
#include <functional>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include "corvane/platform/helpers/FileReading.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Far larger than any of these records ever is.
constexpr std::size_t recordLimit = 1 << 20;
// snapd keeps a few assertions per installed snap; a folder holding more is not snapd's.
constexpr int assertionFileLimit = 4096;

std::string trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(start, end - start + 1));
}

std::optional<std::string> readRecord(const fs::path& file) {
  std::expected<std::string, int> text = readAtMost(file, recordLimit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The path components after `root`, when `path` lies under it.
std::optional<std::vector<std::string>> componentsUnder(const std::string& path, const fs::path& root) {
  std::string prefix = root.string();
  if (!prefix.ends_with('/')) prefix += '/';
  if (!path.starts_with(prefix)) return std::nullopt;
  std::vector<std::string> parts;
  std::string_view rest = std::string_view(path).substr(prefix.size());
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return parts;
}

// A YAML scalar as snap.yaml writes its top-level values: plain, or in single or double quotes.
std::string yamlScalar(std::string_view value) {
  std::string text = trimmed(value);
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front()) {
    const char quote = text.front();
    text = text.substr(1, text.size() - 2);
    // A doubled single quote is one quote; double quotes take backslash escapes of quotes.
    const std::string_view doubled = quote == '\'' ? "''" : "\\\"";
    for (std::size_t at; (at = text.find(doubled)) != std::string::npos;) text.erase(at, 1);
    return text;
  }
  // A comment after a plain value.
  if (const std::size_t hash = text.find(" #"); hash != std::string::npos) text = trimmed(text.substr(0, hash));
  return text;
}

// The top-level scalar keys of a YAML mapping (name: value at the start of a line); block values
// (| and >) and nested ones are left out.
std::map<std::string, std::string> topLevelScalars(std::string_view text) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == '#' || line[0] == '-') continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    const std::string value = yamlScalar(line.substr(colon + 1));
    if (value.empty() || value == "|" || value == ">" || value.starts_with("|-") || value.starts_with(">-")) continue;
    values.emplace(trimmed(line.substr(0, colon)), value);
  }
  return values;
}

// The headers of an assertion: "key: value" lines up to the first empty line.
std::map<std::string, std::string> assertionHeaders(std::string_view text) {
  std::map<std::string, std::string> headers;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) break;
    if (line[0] == ' ') continue;  // a list's or map's continuation
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.emplace(std::string(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
  }
  return headers;
}

// The first assertion file under `folder` whose headers `matches`, looking at no more than a
// bounded number of files.
std::optional<std::map<std::string, std::string>> findAssertion(
    const fs::path& folder, const std::function<bool(const std::map<std::string, std::string>&)>& matches) {
  std::error_code error;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
  int seen = 0;
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error) || error) continue;
    if (++seen > assertionFileLimit) break;
    const std::optional<std::string> text = readRecord(it->path());
    if (!text) continue;
    std::map<std::string, std::string> headers = assertionHeaders(*text);
    if (matches(headers)) return headers;
  }
  return std::nullopt;
}

// The snap's publisher as its store declaration and the publisher's account assertion name it.
std::optional<std::string> snapPublisher(const std::string& snap, const fs::path& snapdDirectory) {
  const fs::path assertions = snapdDirectory / "assertions/asserts-v0";
  const auto declaration = findAssertion(assertions / "snap-declaration", [&](const auto& headers) {
    const auto type = headers.find("type"), name = headers.find("snap-name");
    return type != headers.end() && type->second == "snap-declaration" && name != headers.end() && name->second == snap;
  });
  if (!declaration) return std::nullopt;
  const auto publisher = declaration->find("publisher-id");
  if (publisher == declaration->end() || publisher->second.empty() ||
      publisher->second.find('/') != std::string::npos || publisher->second.starts_with('.')) {
    return std::nullopt;
  }
  const std::string id = publisher->second;
  const auto account = findAssertion(assertions / "account" / id, [&](const auto& headers) {
    const auto type = headers.find("type"), accountID = headers.find("account-id");
    return type != headers.end() && type->second == "account" && accountID != headers.end() && accountID->second == id;
  });
  if (!account) return std::nullopt;
  for (const char* key : {"display-name", "username"}) {
    if (auto found = account->find(key); found != account->end() && !found->second.empty()) return found->second;
  }
  return std::nullopt;
}

// An INI group's key, as Flatpak's metadata and .flatpak-info write them.
std::optional<std::string> iniValue(std::string_view text, std::string_view group, std::string_view key) {
  bool inGroup = false;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      inGroup = line == "[" + std::string(group) + "]";
      continue;
    }
    if (!inGroup) continue;
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos && trimmed(std::string_view(line).substr(0, equals)) == key) {
      return trimmed(std::string_view(line).substr(equals + 1));
    }
  }
  return std::nullopt;
}

// An AppStream component's developer, newest release and summary (the untranslated ones).
StoreProgramFacts appStreamFacts(const std::string& text) {
  StoreProgramFacts facts;
  QXmlStreamReader xml(QString::fromStdString(text));
  std::vector<QString> open;
  while (!xml.atEnd() && !xml.hasError()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) {
      if (!open.empty()) open.pop_back();
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    const QString name = xml.name().toString();
    const QString parent = open.empty() ? QString() : open.back();
    open.push_back(name);
    const bool translated = xml.attributes().hasAttribute(QStringLiteral("xml:lang"));
    if (name == QStringLiteral("release") && parent == QStringLiteral("releases") && !facts.version) {
      // Releases are listed newest first.
      const QString version = xml.attributes().value(QStringLiteral("version")).toString().trimmed();
      if (!version.isEmpty()) facts.version = version.toStdString();
      continue;
    }
    if (translated || open.size() < 2) continue;
    const bool inComponent = parent == QStringLiteral("component");
    const auto text = [&] {
      // readElementText consumes the end element.
      open.pop_back();
      return xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toStdString();
    };
    if (inComponent && name == QStringLiteral("developer_name") && !facts.developer) {
      if (std::string value = text(); !value.empty()) facts.developer = value;
    } else if (parent == QStringLiteral("developer") && name == QStringLiteral("name") && !facts.developer) {
      if (std::string value = text(); !value.empty()) facts.developer = value;
    } else if (inComponent && name == QStringLiteral("summary") && !facts.summary) {
      if (std::string value = text(); !value.empty()) facts.summary = value;
    }
  }
  return facts;
}

}  // namespace

std::optional<StoreProgramFacts> readSnapFacts(const std::string& path, const fs::path& snapRoot,
                                               const fs::path& snapdDirectory) {
  const std::optional<std::vector<std::string>> parts = componentsUnder(path, snapRoot);
  if (!parts || parts->size() < 3) return std::nullopt;
  const std::string& snap = (*parts)[0];
  std::string revision = (*parts)[1];
  // The revision the file lies in; "current" is a link to one.
  std::error_code error;
  if (revision == "current") {
    const fs::path target = fs::read_symlink(snapRoot / snap / revision, error);
    revision = error ? std::string() : target.filename().string();
  }
  // Only the revision the file lies in says its version: "current" may be a newer one by now.
  const std::optional<std::string> yaml =
      revision.empty() ? std::nullopt : readRecord(snapRoot / snap / revision / "meta/snap.yaml");
  StoreProgramFacts facts;
  if (yaml) {
    const std::map<std::string, std::string> values = topLevelScalars(*yaml);
    if (auto found = values.find("version"); found != values.end()) facts.version = found->second;
    if (auto found = values.find("summary"); found != values.end()) facts.summary = found->second;
  }
  if (!revision.empty()) facts.build = revision;
  facts.developer = snapPublisher(snap, snapdDirectory);
  return facts;
}

std::optional<StoreProgramFacts> readFlatpakFacts(const std::string& path, const fs::path& installation) {
  const std::optional<std::vector<std::string>> parts = componentsUnder(path, installation / "app");
  if (!parts || parts->size() < 3) return std::nullopt;
  const std::string& id = (*parts)[0];
  // The deployment is the folder above the program's files/ (<arch>/<branch>/<commit>, or the
  // current/active links to it).
  fs::path deployment = installation / "app" / id;
  std::size_t at = 1;
  for (; at < parts->size() && (*parts)[at] != "files"; ++at) deployment /= (*parts)[at];
  if (at >= parts->size() || at == 1) return std::nullopt;
  const std::optional<std::string> metadata = readRecord(deployment / "metadata");
  if (metadata && iniValue(*metadata, "Application", "name").value_or(id) != id) return std::nullopt;
  StoreProgramFacts facts;
  for (const fs::path& relative : {fs::path("files/share/metainfo") / (id + ".metainfo.xml"),
                                   fs::path("files/share/metainfo") / (id + ".appdata.xml"),
                                   fs::path("files/share/appdata") / (id + ".appdata.xml")}) {
    if (const std::optional<std::string> xml = readRecord(deployment / relative)) {
      facts = appStreamFacts(*xml);
      break;
    }
  }
  return facts;
}

}  // namespace corvane
