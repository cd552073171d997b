#include "corvane/dnssetting/DNSSetting.hpp"

#include <sys/stat.h>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/PrivilegedInvocation.hpp"

namespace corvane::dnssetting {
namespace {

constexpr const char* usageText =
    "Usage: corvane-dns-setting install ID NAME TLS-HOST ADDRESS... | remove. Nothing was changed.";

using privileged::failure;
using privileged::refusal;

// A system message as the end of a sentence: its first line, without a closing full stop.
std::string clause(std::string text) {
  if (const std::size_t line = text.find('\n'); line != std::string::npos) text.resize(line);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

constexpr privileged::CallerRefusals callerRefusals{
    "Corvane's filter has no owner on this computer yet, so its DNS setting cannot be changed from here. "
    "Install the Corvane package again. Nothing was changed.",
    "Only the owner of Corvane's filter on this computer can change its DNS setting. Nothing was changed."};

// A file there that is no regular file (a link, a folder, a device) is someone else's: left alone.
std::optional<Outcome> strangeFileRefusal(const Places& places) {
  struct ::stat info {};
  if (::lstat(places.dropInFile().c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
  return refusal("The file " + places.dropInFile().string() +
                 " is not a regular file, so it was left alone. Remove it, then try again.");
}

// The empty text when resolved restarted (or is not running, which try-restart leaves alone).
std::string restartFailure(const Places& places, const Runner& runner) {
  const std::vector<std::string> arguments{"try-restart", resolveddropin::resolvedUnit};
  SubprocessOptions options;
  options.timeLimit = std::chrono::minutes(1);
  const auto result =
      runner ? runner(places.systemctl, arguments, options) : Subprocess::run(places.systemctl, arguments, options);
  if (!result) return clause(result.error().message);
  if (result->succeeded()) return {};
  std::string reason = result->errorOutput;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  if (const std::size_t line = reason.rfind('\n'); line != std::string::npos) reason = reason.substr(line + 1);
  reason = clause(reason);
  return reason.empty() ? "systemctl ended with status " + std::to_string(result->exitStatus) : reason;
}

Outcome install(const resolveddropin::Fields& fields, const Places& places, const Runner& runner) {
  const auto text = resolveddropin::text(fields);
  if (!text) return refusal(text.error() + " Nothing was changed.");
  if (std::optional<Outcome> refused = strangeFileRefusal(places)) return *refused;
  if (auto made = createDirectories(places.dropInFolder, 0755); !made) {
    return failure("The setting could not be written to " + places.dropInFolder.string() + ": " +
                   clause(made.error().message) + ". Nothing was changed.");
  }
  if (auto written = writeFileAtomically(places.dropInFile(), *text, 0644); !written) {
    return failure("The setting could not be written to " + places.dropInFolder.string() + ": " +
                   clause(written.error().message) + ". Nothing was changed.");
  }
  if (const std::string reason = restartFailure(places, runner); !reason.empty()) {
    return failure("The setting was written, but systemd-resolved could not be restarted: " + reason +
                   ". It takes effect when systemd-resolved next starts.");
  }
  return {};
}

Outcome remove(const Places& places, const Runner& runner) {
  if (std::optional<Outcome> refused = strangeFileRefusal(places)) return *refused;
  if (auto gone = removeFile(places.dropInFile()); !gone) {
    return failure("The setting could not be removed: " + clause(gone.error().message) + ". Nothing was changed.");
  }
  if (const std::string reason = restartFailure(places, runner); !reason.empty()) {
    return failure("The setting was removed, but systemd-resolved could not be restarted: " + reason +
                   ". The change takes effect when systemd-resolved next starts.");
  }
  return {};
}

}  // namespace

std::optional<Request> requestFrom(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && arguments.front() == "remove") return Request{};
  std::optional<resolveddropin::Fields> fields = resolveddropin::fieldsFromInstallArguments(arguments);
  if (!fields) return std::nullopt;
  return Request{Request::Kind::install, std::move(*fields)};
}

std::optional<Invocation> invocationFromEnvironment() {
  return privileged::invocationFromEnvironment<Places>([](Places& places) {
    places.etcDirectory = paths::etcDirectory();
    if (auto value = privileged::absoluteSetting("CORVANE_RESOLVED_DROPIN_DIR")) places.dropInFolder = *value;
    if (auto value = privileged::absoluteSetting("CORVANE_SYSTEMCTL")) places.systemctl = *value;
  });
}

Outcome run(const Request& request, uid_t caller, const Places& places, const Runner& runner) {
  if (auto refused = privileged::callerRefusal(caller, places.etcDirectory, callerRefusals)) return refusal(*refused);
  switch (request.kind) {
    case Request::Kind::install: return install(request.fields, places, runner);
    case Request::Kind::remove: return remove(places, runner);
  }
  return {usage, usageText};
}

Outcome runProgram(const std::vector<std::string>& arguments, const std::optional<Invocation>& invocation,
                   const Runner& runner) {
  return privileged::runProgram(requestFrom(arguments), invocation, usageText,
                                [&runner](const Request& request, uid_t caller, const Places& places) {
                                  return run(request, caller, places, runner);
                                });
}

}  // namespace corvane::dnssetting
