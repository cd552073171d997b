#include "corvane/cli/InspectorCommand.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "corvane/cli/InspectorRulesCLI.hpp"
#include "corvane/cli/InspectorText.hpp"
#include "corvane/cli/TerminalText.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorSessionBatch.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"
#include "corvane/shared/protocol/FilterServiceClient.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view usage =
    "corvanectl inspector status\n"
    "corvanectl inspector on [<signing id or path>...] [--ports 80,443] [--raw-ports 5432,6379] [--decrypt]\n"
    "corvanectl inspector off\n"
    "corvanectl inspector ca status|create|reset\n"
    "corvanectl inspector ca export <file.pem>\n"
    "    writes the CA certificate to a new file; an existing file or a link is refused\n"
    "corvanectl inspector rules list|clear\n"
    "corvanectl inspector rules add <kind> <host> [path] [options]\n"
    "    kinds: map-local, block, breakpoint, slow\n"
    "    --status N, --header \"Name: value\" (repeatable), --body TEXT, --body-file FILE,\n"
    "    --method M, --app ID, --title T, --response (breakpoint: also pause the response),\n"
    "    --kbps N --latency MS (slow)\n"
    "corvanectl inspector rules on|off|remove <number>\n"
    "corvanectl inspector watch [--all] [--headers]\n"
    "    prints captured exchanges as they finish; --all also prints them while open,\n"
    "    --headers adds request and response headers\n"
    "on, off, ca create|reset, rules changes and watch need Control Inspector from corvanectl\n"
    "turned on in Corvane's settings, since watch reads other apps' decrypted traffic; status,\n"
    "ca status and rules list always work.";

constexpr FilterServiceClient::Duration replyTimeout = 10s;
constexpr std::int64_t watchBatch = 100;
constexpr std::size_t printedLimit = 10000;

constexpr std::string_view noAnswer = "the filter did not answer; it may predate Inspector";
constexpr std::string_view refusedChange =
    "the filter refused the change. Changing Inspector from corvanectl needs Settings, Control Inspector from "
    "corvanectl, turned on in Corvane.";
constexpr std::string_view refusedWatch =
    "the filter refused to share captured traffic. Watching Inspector sessions from corvanectl needs Settings, "
    "Control Inspector from corvanectl, turned on in Corvane.";

// Ends the command with status 1 and this message.
struct Failure {
  std::string message;
};

void writeOut(std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(1, text.data() + written, text.size() - written);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

void printLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  writeOut(text);
}

// The one connection of a run, through the one filter client: never registered, so it gets no
// events and is never among the filter's monitors; each call waits its reply for at most 10 s.
class FilterConnection {
 public:
  explicit FilterConnection(const LinkSettings& settings) : debug_(settings.debug) {
    FilterServiceClient::Settings link;
    link.role = XPCClientRole::cli;
    link.serviceNames = settings.serviceNames;
    link.serverPolicy = settings.serverPolicy;
    link.registerTimeout = replyTimeout;
    link.registers = false;
    link.scheduler = settings.scheduler;
    link.label = "corvanectl.inspector";
    FilterServiceClient::Handlers handlers;
    handlers.state = [this](FilterLinkState state) { changed(state); };
    handlers.note = [this](const FilterServiceClient::Note& note) { noted(note); };
    std::future<bool> up = firstRound_.get_future();
    client_ = std::make_unique<FilterServiceClient>(std::move(link), std::move(handlers));
    client_->start();
    // The first round of names decides: a command does not wait out the client's retries.
    if (!up.get()) throw Failure{"filter unreachable: " + lastError()};
  }

  ~FilterConnection() { client_.reset(); }

  // The client's answer to `call`; a connection that ended first fails the command.
  template <class T>
  FilterReply<T> ask(const std::function<void(FilterServiceClient&, FilterServiceClient::Done<T>)>& call) {
    {
      std::lock_guard guard(mutex_);
      callFailed_ = false;
    }
    auto done = std::make_shared<std::promise<FilterReply<T>>>();
    std::future<FilterReply<T>> reply = done->get_future();
    call(*client_, [done](FilterReply<T> answer) { done->set_value(std::move(answer)); });
    FilterReply<T> answer = reply.get();
    if (!answer.answered) {
      std::lock_guard guard(mutex_);
      if (callFailed_ || lost_ || !client_->hasConnection()) {
        throw Failure{"filter unreachable: the connection to the filter ended"};
      }
    }
    return answer;
  }

 private:
  void changed(FilterLinkState state) {
    std::lock_guard guard(mutex_);
    if (state == FilterLinkState::lost) lost_ = true;
    const bool settled =
        state == FilterLinkState::up || state == FilterLinkState::noSocket || state == FilterLinkState::unreachable;
    if (settled && !decided_) {
      decided_ = true;
      firstRound_.set_value(state == FilterLinkState::up);
    }
  }

  void noted(const FilterServiceClient::Note& note) {
    using Kind = FilterServiceClient::Note::Kind;
    std::lock_guard guard(mutex_);
    switch (note.kind) {
      case Kind::attemptFailed:
        lastError_ = note.message;
        debug("connection to " + note.service + " failed: " + lastError_);
        break;
      case Kind::opened: service_ = note.service; break;
      case Kind::registration:
        if (note.accepted) {
          debug("connected to " + service_);
        } else {
          lastError_ = "the filter at " + service_ + " did not answer";
          debug(lastError_);
        }
        break;
      case Kind::callFailed: callFailed_ = true; break;
      case Kind::closed:
      case Kind::tryingNext:
      case Kind::waiting: break;
    }
  }

  std::string lastError() const {
    std::lock_guard guard(mutex_);
    return lastError_;
  }

  void debug(const std::string& message) const {
    if (debug_) writeDebugLine(terminalSafe(message));
  }

  const bool debug_;
  // Guards what the client's callbacks leave for the command's thread.
  mutable std::mutex mutex_;
  std::promise<bool> firstRound_;
  bool decided_ = false;
  bool lost_ = false;
  bool callFailed_ = false;
  std::string service_;
  std::string lastError_ = "no filter answered";
  // Declared last: gone first, so no callback runs once the rest goes.
  std::unique_ptr<FilterServiceClient> client_;
};

FilterSettings fetchSettings(FilterConnection& filter) {
  FilterReply<std::optional<FilterSettings>> reply = filter.ask<std::optional<FilterSettings>>(
      [](FilterServiceClient& client, auto done) { client.fetchSettings(replyTimeout, std::move(done)); });
  if (!reply.answered) throw Failure{std::string(noAnswer)};
  if (!reply.value) throw Failure{"settings unreadable"};
  return std::move(*reply.value);
}

void printStatus(const FilterSettings& settings) {
  json::Result<std::string> block = json::encode([&] { return json::writePretty(json::to(settings.inspector), true); });
  // Program paths and host patterns come from other hands; the block's own line breaks stay.
  if (block) {
    std::string text = "inspector settings: " + *block;
    std::string safe;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      if (start > 0) safe += '\n';
      safe += terminalSafe(std::string_view(text).substr(start, end - start));
      start = end + 1;
    }
    printLine(safe);
  }
  printLine("built: true");
}

void pushSettings(FilterConnection& filter, const FilterSettings& settings) {
  const FilterReply<bool> reply = filter.ask<bool>(
      [&](FilterServiceClient& client, auto done) { client.updateSettings(settings, replyTimeout, std::move(done)); });
  if (!reply.answered || !reply.value) throw Failure{std::string(refusedChange)};
  const FilterSettings back = fetchSettings(filter);
  printStatus(back);
  if (settings.inspector.enabled && !back.inspector.enabled) {
    printLine("The Inspector stayed off: this filter predates the Inspector and cannot run it.");
  }
}

// The CAStatus the filter answered, null for empty data (a refusal).
json::Value authority(FilterConnection& filter, const std::string& action) {
  FilterReply<FilterServiceClient::InspectorRecord> reply = filter.ask<FilterServiceClient::InspectorRecord>(
      [&](FilterServiceClient& client, auto done) { client.inspectorCA(action, replyTimeout, std::move(done)); });
  if (!reply.answered) throw Failure{std::string(noAnswer)};
  return reply.value ? std::move(*reply.value) : json::Value();
}

std::vector<std::uint16_t> portList(std::string_view text) {
  std::vector<std::uint16_t> ports;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    std::string_view piece = text.substr(start, comma - start);
    start = comma + 1;
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty() || piece.size() > 5) continue;
    if (!std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    const long value = std::stol(std::string(piece));
    if (value <= 65535) ports.push_back(static_cast<std::uint16_t>(value));
  }
  return ports;
}

AppMatcher programMatcher(const std::string& word) {
  if (word.starts_with("/")) return AppMatcher{AppMatcher::Path{word}};
  return AppMatcher::signedBy(word);
}

void switchOn(FilterConnection& filter, std::span<const std::string> words) {
  FilterSettings settings = fetchSettings(filter);
  std::vector<AppMatcher> programs;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--decrypt") {
      settings.inspector.decryptTLS = true;
    } else if (word == "--ports" && i + 1 < words.size()) {
      settings.inspector.ports = portList(words[++i]);
    } else if (word == "--raw-ports" && i + 1 < words.size()) {
      settings.inspector.rawPorts = portList(words[++i]);
    } else {
      programs.push_back(programMatcher(word));
    }
  }
  if (!programs.empty()) settings.inspector.apps = std::move(programs);
  if (settings.inspector.apps.empty()) throw Failure{"name at least one app\n\n" + std::string(usage)};
  settings.inspector.enabled = true;
  pushSettings(filter, settings);
}

void switchOff(FilterConnection& filter) {
  FilterSettings settings = fetchSettings(filter);
  settings.inspector.enabled = false;
  pushSettings(filter, settings);
}

void exportCA(const json::Value& reply, const std::string& path) {
  json::Result<CAStatus> status = json::from<CAStatus>(reply);
  if (!status || !status->certificate) throw Failure{"no CA certificate; run `corvanectl inspector ca create` first"};
  const std::string pem = pemCertificate(*status->certificate);
  const std::string shown = terminalSafe(path);
  auto failed = [&](int error) { return Failure{"writing " + shown + " failed: " + std::strerror(error)}; };
  // A new file only: an existing file is never truncated and a link at the place is never
  // followed, so the export cannot be aimed at a file the user did not name.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    struct ::stat there {};
    if ((error == EEXIST || error == ELOOP) && ::lstat(path.c_str(), &there) == 0) {
      if (S_ISLNK(there.st_mode)) {
        throw Failure{shown +
                      " is a symbolic link; corvanectl does not follow links, so name a new file for the certificate."};
      }
      throw Failure{shown +
                    " already exists; corvanectl does not overwrite files, so name a new file for the certificate."};
    }
    throw failed(error);
  }
  struct ::stat made {};
  const bool known = ::fstat(fd, &made) == 0;
  // Nothing half-written stays behind: the file this export made goes, if it is still the one there.
  auto discard = [&](int error) {
    struct ::stat now {};
    if (known && ::lstat(path.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino) {
      ::unlink(path.c_str());
    }
    return failed(error);
  };
  std::size_t written = 0;
  while (written < pem.size()) {
    const ssize_t n = ::write(fd, pem.data() + written, pem.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      throw discard(error);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    throw discard(error);
  }
  if (::close(fd) != 0) throw discard(errno);
  printLine(terminalSafe("wrote " + status->commonName.value_or("CA") + " to " + path));
}

void certificateAuthority(FilterConnection& filter, std::span<const std::string> words) {
  const std::string action = words.empty() ? "status" : words[0];
  if (action == "export" && words.size() >= 2) {
    // Asked as an export, not read from the status, so the filter can have the system authorize it.
    const json::Value reply = authority(filter, "export");
    if (reply.is_null()) {
      throw Failure{
          "the filter did not hand out its CA certificate: exporting it needs the system's "
          "authorization, which was refused or could not be asked"};
    }
    exportCA(reply, words[1]);
    return;
  }
  if (action != "status" && action != "create" && action != "reset") throw Failure{std::string(usage)};
  const json::Value reply = authority(filter, action);
  if (reply.is_null() && action != "status") throw Failure{std::string(refusedChange)};
  // A failed create or reset is a failure, whatever status it left behind.
  if (reply.is_object()) {
    const auto failure = reply.find("failure");
    if (failure != reply.end() && failure->is_string()) {
      throw Failure{"ca " + action + " failed: " + terminalSafe(failure->get<std::string>())};
    }
  }
  printLine(caLine(reply));
}

std::optional<std::size_t> ruleNumber(std::span<const std::string> words, std::size_t count) {
  if (words.size() < 2) return std::nullopt;
  const std::string& word = words[1];
  if (word.empty() || word.size() > 9 ||
      !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::size_t number = std::stoul(word);
  if (number < 1 || number > count) return std::nullopt;
  return number;
}

void printRules(const std::vector<InspectorRule>& rules) {
  if (rules.empty()) {
    printLine("no Inspector rules");
    return;
  }
  for (std::size_t i = 0; i < rules.size(); ++i) printLine(ruleListLine(rules[i], i + 1));
}

void rulesCommand(FilterConnection& filter, std::span<const std::string> words) {
  FilterSettings settings = fetchSettings(filter);
  std::vector<InspectorRule>& rules = settings.inspector.rules;
  const std::string word = words.empty() ? "list" : words[0];
  if (word == "list") {
    printRules(rules);
    return;
  }
  if (word == "clear") {
    rules.clear();
  } else if (word == "add") {
    std::expected<InspectorRule, std::string> rule = parseRuleAdd(words.subspan(1));
    if (!rule) throw Failure{terminalSafe(rule.error())};
    rules.push_back(std::move(*rule));
  } else if (word == "on" || word == "off" || word == "remove") {
    const std::optional<std::size_t> number = ruleNumber(words, rules.size());
    if (!number) throw Failure{"name a rule by its number from `corvanectl inspector rules list`"};
    if (word == "remove")
      rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(*number - 1));
    else
      rules[*number - 1].enabled = word == "on";
  } else {
    throw Failure{"unknown rules command " + terminalSafe(word)};
  }
  pushSettings(filter, settings);
  printRules(fetchSettings(filter).inspector.rules);
}

[[noreturn]] void watch(FilterConnection& filter, bool all, bool headers) {
  printLine("watching Corvane Inspector, ctrl-c to stop");
  std::int64_t cursor = 0;
  std::unordered_set<Uuid> printed;
  while (true) {
    FilterReply<FilterServiceClient::InspectorRecord> reply =
        filter.ask<FilterServiceClient::InspectorRecord>([&](FilterServiceClient& client, auto done) {
          client.fetchInspectorSessions(cursor, watchBatch, false, replyTimeout, std::move(done));
        });
    if (!reply.answered) throw Failure{std::string(noAnswer)};
    if (!reply.value) throw Failure{std::string(refusedWatch)};
    json::Result<InspectorSessionBatch> batch = json::from<InspectorSessionBatch>(*reply.value);
    if (!batch) throw Failure{"session log unreadable"};
    std::string text;
    if (batch->missed) text += "(some sessions were dropped from the filter's buffer before they could be shown)\n";
    for (const InspectorSession& session : batch->sessions) {
      if (printed.contains(session.id)) continue;
      if (session.phase == SessionPhase::open) {
        if (!all) continue;
      } else {
        printed.insert(session.id);
      }
      text += watchLine(session) + "\n";
      if (headers) {
        for (const std::string& line : headerLines(session)) text += line + "\n";
      }
    }
    writeOut(text);
    if (printed.size() > printedLimit) printed.clear();
    if (batch->cursor == cursor || static_cast<std::int64_t>(batch->sessions.size()) < watchBatch) {
      std::this_thread::sleep_for(500ms);
    }
    cursor = batch->cursor;
  }
}

void run(std::span<const std::string> words, const LinkSettings& settings) {
  FilterConnection filter(settings);
  const std::string& first = words[0];
  const std::span<const std::string> rest = words.subspan(1);
  if (first == "status") {
    printStatus(fetchSettings(filter));
    printLine(caLine(authority(filter, "status")));
  } else if (first == "on") {
    switchOn(filter, rest);
  } else if (first == "off") {
    switchOff(filter);
  } else if (first == "ca") {
    certificateAuthority(filter, rest);
  } else if (first == "rules") {
    rulesCommand(filter, rest);
  } else if (first == "watch") {
    const bool all = std::find(words.begin(), words.end(), "--all") != words.end();
    const bool headers = std::find(words.begin(), words.end(), "--headers") != words.end();
    watch(filter, all, headers);
  }
}

bool isHelpWord(const std::string& word) { return word == "help" || word == "--help" || word == "-h"; }

bool isCommandWord(const std::string& word) {
  return word == "status" || word == "on" || word == "off" || word == "ca" || word == "rules" || word == "watch";
}

}  // namespace

std::string_view inspectorUsageText() { return usage; }

int runInspectorCommand(std::span<const std::string> words, const LinkSettings& settings) {
  if (words.empty() || isHelpWord(words[0])) {
    printLine(usage);
    return 0;
  }
  // A mistyped word is a failed command for scripts, as it is for corvanectl's own words.
  if (!isCommandWord(words[0])) {
    writeToStandardError(std::string(usage) + "\n");
    return 2;
  }
  try {
    run(words, settings);
    return 0;
  } catch (const Failure& failure) {
    writeToStandardError("corvanectl inspector: " + failure.message + "\n");
    return 1;
  }
}

}  // namespace corvane
