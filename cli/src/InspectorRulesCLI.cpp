#include "corvane/cli/InspectorRulesCLI.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>

#include "corvane/cli/InspectorText.hpp"

namespace corvane {
namespace {

struct ParseError {
  std::string message;
};

std::string takeValue(const std::string& option, std::deque<std::string>& words) {
  if (words.empty()) throw ParseError{option + " needs a value"};
  std::string value = std::move(words.front());
  words.pop_front();
  return value;
}

// A whole decimal number: digits only, with an optional leading "+".
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string trimmedSpacesAndTabs(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

AppMatcher matcherOf(const std::string& word) {
  if (word.starts_with("/")) return AppMatcher{AppMatcher::Path{word}};
  return AppMatcher::signedBy(word);
}

// The file's bytes, read whole only once its size is known to be within the limit.
std::vector<std::uint8_t> readBodyFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ParseError{"The file \"" + path + "\" could not be opened: " + std::strerror(errno) + "."};
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct ::stat info {};
  if (::fstat(fd, &info) != 0)
    throw ParseError{"The file \"" + path + "\" could not be read: " + std::strerror(errno) + "."};
  if (!S_ISREG(info.st_mode)) throw ParseError{"The file \"" + path + "\" is not a regular file."};
  if (info.st_size > inspectorRuleBodyLimit) throw ParseError{"the body is over 2 MB"};
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ParseError{"The file \"" + path + "\" could not be read: " + std::strerror(errno) + "."};
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    // A file that grew after the check is held to the same limit.
    if (static_cast<std::int64_t>(bytes.size()) > inspectorRuleBodyLimit) throw ParseError{"the body is over 2 MB"};
  }
  return bytes;
}

InspectorRule parse(std::span<const std::string> given) {
  std::deque<std::string> words(given.begin(), given.end());
  if (words.empty()) throw ParseError{"rules add needs a kind and a host"};
  const std::string kind = words.front();
  words.pop_front();
  if (words.empty() || words.front().starts_with("--")) throw ParseError{"rules add " + kind + " needs a host"};
  const std::string host = words.front();
  words.pop_front();
  std::string path;
  if (!words.empty() && !words.front().starts_with("--")) {
    path = words.front();
    words.pop_front();
  }

  std::optional<std::int64_t> status;
  std::vector<RuleHeaderField> headers;
  std::optional<std::vector<std::uint8_t>> body;
  std::optional<std::string> fileName;
  std::optional<std::string> method;
  std::optional<AppMatcher> app;
  std::optional<std::string> title;
  bool response = false;
  std::int64_t kbps = 0;
  std::int64_t latency = 0;
  bool readOptions = false;
  while (!words.empty()) {
    const std::string option = words.front();
    words.pop_front();
    readOptions = true;
    if (option == "--status") {
      const std::optional<std::int64_t> value = wholeNumber(takeValue(option, words));
      if (!value || *value < 100 || *value > 599) throw ParseError{"--status takes 100 to 599"};
      status = *value;
    } else if (option == "--header") {
      const std::string value = takeValue(option, words);
      const std::size_t colon = value.find(':');
      if (colon == std::string::npos) throw ParseError{"--header takes \"Name: value\""};
      // A line break would end the header early and let the rest pose as headers or a body.
      if (value.find_first_of("\r\n") != std::string::npos) throw ParseError{"--header takes no line breaks"};
      std::string name = trimmedSpacesAndTabs(std::string_view(value).substr(0, colon));
      if (name.empty()) throw ParseError{"--header has no name"};
      headers.push_back({std::move(name), trimmedSpacesAndTabs(std::string_view(value).substr(colon + 1))});
    } else if (option == "--body") {
      const std::string value = takeValue(option, words);
      body = std::vector<std::uint8_t>(value.begin(), value.end());
    } else if (option == "--body-file") {
      const std::string file = takeValue(option, words);
      body = readBodyFile(file);
      fileName = std::filesystem::path(file).filename().string();
    } else if (option == "--method") {
      std::string value = takeValue(option, words);
      for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      method = std::move(value);
    } else if (option == "--app") {
      app = matcherOf(takeValue(option, words));
    } else if (option == "--title") {
      title = takeValue(option, words);
    } else if (option == "--response") {
      response = true;
    } else if (option == "--kbps") {
      const std::optional<std::int64_t> value = wholeNumber(takeValue(option, words));
      if (!value) throw ParseError{"--kbps takes a whole number"};
      kbps = *value;
    } else if (option == "--latency") {
      const std::optional<std::int64_t> value = wholeNumber(takeValue(option, words));
      if (!value) throw ParseError{"--latency takes milliseconds"};
      latency = *value;
    } else {
      throw ParseError{"unknown option " + option};
    }
  }
  if (readOptions && body && static_cast<std::int64_t>(body->size()) > inspectorRuleBodyLimit) {
    throw ParseError{"the body is over 2 MB"};
  }

  InspectorRuleAction action;
  if (kind == "map-local") {
    action = InspectorRuleAction::mapLocal(
        LocalAnswer{status.value_or(200), headers, body.value_or(std::vector<std::uint8_t>{}), fileName});
  } else if (kind == "block") {
    action = InspectorRuleAction::block(status.value_or(403));
  } else if (kind == "breakpoint") {
    action = InspectorRuleAction::breakpoint(BreakpointOptions{true, response});
  } else if (kind == "slow") {
    if (kbps <= 0 && latency <= 0) throw ParseError{"slow needs --kbps or --latency"};
    action = InspectorRuleAction::slow(SlowProfile{latency, kbps});
  } else {
    throw ParseError{"unknown kind " + kind + "; use map-local, block, breakpoint or slow"};
  }

  InspectorRule rule;
  rule.version = 1;
  rule.id = Uuid::random();
  rule.title = title ? *title : actionDisplayName(action) + " " + host + path;
  rule.enabled = true;
  rule.match = InspectorRuleMatch{app, method, host, path};
  rule.action = std::move(action);
  return rule;
}

}  // namespace

std::expected<InspectorRule, std::string> parseRuleAdd(std::span<const std::string> words) {
  try {
    return parse(words);
  } catch (const ParseError& error) {
    return std::unexpected(error.message);
  }
}

}  // namespace corvane
