#include "corvane/app/settings/EncryptedDNSSettings.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane {

namespace {

namespace fs = std::filesystem;

std::string sentence(std::string reason) {
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

std::string programOf(const EncryptedDNSSettings::Setup& setup) {
  if (!setup.program.empty()) return setup.program;
  const std::optional<std::string> setting = testseams::value("CORVANE_DNS_SETTING");
  if (setting && setting->starts_with('/')) return *setting;
  return "/usr/libexec/corvane/corvane-dns-setting";
}

}  // namespace

EncryptedDNSSettings::EncryptedDNSSettings(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), self_(std::make_shared<EncryptedDNSSettings*>(this)) {
  if (setup_.defaults) {
    resolverID_ = setup_.defaults->stringValue(dnsResolverKey).value_or(defaultDNSResolverID);
  }
}

EncryptedDNSSettings::~EncryptedDNSSettings() { *self_ = nullptr; }

fs::path EncryptedDNSSettings::dropInFile() const { return setup_.dropInFolder / DNSResolver::profileFileName; }

EncryptedDNSInputs EncryptedDNSSettings::inputs() const {
  std::error_code error;
  return {.available = true,
          .resolverID = resolverID_,
          .resolvedInUse = resolvedInUse_,
          .active = checking_ ? std::nullopt : active_,
          .installed = setup_.isDemo ? demoInstalled_->load() : fs::exists(dropInFile(), error),
          .working = working_,
          .notice = notice_};
}

void EncryptedDNSSettings::chooseResolver(int index) {
  const auto& resolvers = encryptedDNSResolvers();
  if (index < 0 || index >= static_cast<int>(resolvers.size())) return;
  const std::string& id = resolvers[static_cast<std::size_t>(index)].id;
  if (id == encryptedDNSResolver(resolverID_).id) return;
  resolverID_ = id;
  if (setup_.defaults) (void)setup_.defaults->setString(dnsResolverKey, id);
  notice_.reset();
  Q_EMIT changed();
}

void EncryptedDNSSettings::runInBackground(std::function<void()> work) {
  if (setup_.background) {
    setup_.background(std::move(work));
    return;
  }
  std::thread(std::move(work)).detach();
}

EncryptedDNSSettings::Poster EncryptedDNSSettings::poster() const {
  return [main = setup_.mainThread, self = self_](std::function<void(EncryptedDNSSettings&)> step) {
    main->post([self, step = std::move(step)] {
      if (*self) step(**self);
    });
  };
}

std::function<bool()> EncryptedDNSSettings::reader() const {
  if (setup_.reader) return setup_.reader;
  if (setup_.isDemo) return [installed = demoInstalled_] { return installed->load(); };
  return [] { return DNSResolver::encryptedDNSInEffect(); };
}

std::function<bool()> EncryptedDNSSettings::resolvedInUse() const {
  if (setup_.resolvedInUse) return setup_.resolvedInUse;
  // The demo's computer is one where resolved answers.
  if (setup_.isDemo) return [] { return true; };
  return [] { return DNSResolver::systemdResolvedInUse(); };
}

void EncryptedDNSSettings::check() {
  if (checking_) return;
  checking_ = true;
  Q_EMIT changed();
  runInBackground([post = poster(), reader = reader(), inUse = resolvedInUse()] {
    const bool resolved = inUse();
    const bool active = reader();
    post([active, resolved](EncryptedDNSSettings& settings) {
      settings.checking_ = false;
      settings.active_ = active;
      settings.resolvedInUse_ = resolved;
      Q_EMIT settings.changed();
    });
  });
}

std::vector<std::string> EncryptedDNSSettings::installCommand(const DNSResolver& resolver) const {
  std::vector<std::string> command{programOf(setup_)};
  const std::vector<std::string> arguments = resolveddropin::installArguments(DNSResolver::dropInFields(resolver));
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

std::vector<std::string> EncryptedDNSSettings::removeCommand() const { return {programOf(setup_), "remove"}; }

void EncryptedDNSSettings::finish(std::optional<EncryptedDNSNotice> notice, std::optional<bool> active) {
  working_ = false;
  notice_ = std::move(notice);
  if (active) active_ = active;
  Q_EMIT changed();
}

void EncryptedDNSSettings::install() {
  if (working_) return;
  if (resolvedInUse_ == false) {
    notice_ = {"This computer's lookups do not go through systemd-resolved, so encrypted DNS was not installed.", true};
    Q_EMIT changed();
    return;
  }
  if (!setup_.privileged) {
    notice_ = {"This copy of Corvane cannot change system settings, so encrypted DNS was not installed.", true};
    Q_EMIT changed();
    return;
  }
  change(true);
}

void EncryptedDNSSettings::remove() {
  if (working_) return;
  if (!setup_.privileged) {
    notice_ = {"This copy of Corvane cannot change system settings, so the setting was not removed.", true};
    Q_EMIT changed();
    return;
  }
  change(false);
}

void EncryptedDNSSettings::change(bool installing) {
  working_ = true;
  notice_.reset();
  Q_EMIT changed();
  const DNSResolver& resolver = encryptedDNSResolver(resolverID_);
  runInBackground([post = poster(), privileged = setup_.privileged,
                   command = installing ? installCommand(resolver) : removeCommand(), installing,
                   demoInstalled = setup_.isDemo ? demoInstalled_ : nullptr, name = resolver.name, read = reader()] {
    const auto ran = privileged->run(command);
    if (ran && demoInstalled) *demoInstalled = installing;
    const bool active = read();
    EncryptedDNSNotice notice;
    if (!ran && ran.error().kind == PrivilegedCommandError::Kind::cancelled) {
      notice = {installing ? "The password dialog was closed, so encrypted DNS was not installed."
                           : "The password dialog was closed, so the setting was not removed.",
                true};
    } else if (!ran) {
      // The program's own sentence says what was done; anything else is pkexec's or the system's.
      const std::string& message = ran.error().message;
      const std::string lead = installing ? "Encrypted DNS was not installed" : "The setting was not removed";
      if (!message.empty() && message.back() == '.') {
        notice = {message, true};
      } else {
        notice = {message.empty() ? lead + "." : lead + ": " + sentence(message) + ".", true};
      }
    } else if (!installing) {
      notice = {"Removed: systemd-resolved no longer takes Corvane's encrypted DNS setting.", false};
    } else if (active) {
      notice = {"Installed: lookups go to " + name + " over TLS.", false};
    } else {
      notice = {
          "Installed, but encrypted DNS is not in effect: systemd-resolved may not be running, or another program "
          "manages this computer's DNS.",
          true};
    }
    post([notice = std::move(notice), active](EncryptedDNSSettings& settings) { settings.finish(notice, active); });
  });
}

}  // namespace corvane
