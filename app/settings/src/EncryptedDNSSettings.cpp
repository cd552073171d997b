#include "corvane/app/settings/EncryptedDNSSettings.hpp"

#include <cstdlib>
#include <system_error>
#include <thread>

#include "corvane/platform/linux/AtomicFile.hpp"

namespace corvane {

namespace {

namespace fs = std::filesystem;

constexpr const char* resolvedUnit = "systemd-resolved.service";
constexpr const char* protocolValues[] = {"https", "tls"};

std::string sentence(std::string reason) {
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

// A folder of this user's own (0700) for the file install(1) copies.
std::optional<fs::path> privateFolder() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return std::nullopt;
  std::string name = (base / "corvane-dns-XXXXXX").string();
  if (::mkdtemp(name.data()) == nullptr) return std::nullopt;
  return fs::path(name);
}

}  // namespace

EncryptedDNSSettings::EncryptedDNSSettings(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), self_(std::make_shared<EncryptedDNSSettings*>(this)) {
  if (setup_.defaults) {
    resolverID_ = setup_.defaults->stringValue(dnsResolverKey).value_or(defaultDNSResolverID);
    protocolRaw_ = setup_.defaults->stringValue(dnsProtocolKey).value_or(defaultDNSProtocol);
  }
}

EncryptedDNSSettings::~EncryptedDNSSettings() { *self_ = nullptr; }

fs::path EncryptedDNSSettings::dropInFile() const { return setup_.dropInFolder / DNSResolver::profileFileName; }

EncryptedDNSInputs EncryptedDNSSettings::inputs() const {
  std::error_code error;
  return {.available = true,
          .resolverID = resolverID_,
          .protocolRaw = protocolRaw_,
          .active = checking_ ? std::nullopt : active_,
          .installed = fs::exists(dropInFile(), error),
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

void EncryptedDNSSettings::chooseProtocol(int index) {
  if (index < 0 || index > 1) return;
  const std::string raw = protocolValues[index];
  if (raw == (usesTLS(protocolRaw_) ? "tls" : "https")) return;
  protocolRaw_ = raw;
  if (setup_.defaults) (void)setup_.defaults->setString(dnsProtocolKey, raw);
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

namespace {
std::function<bool()> readerOf(const EncryptedDNSSettings::Setup& setup) {
  if (setup.reader) return setup.reader;
  return [] { return DNSResolver::encryptedDNSInEffect(); };
}
}  // namespace

void EncryptedDNSSettings::check() {
  if (checking_) return;
  checking_ = true;
  Q_EMIT changed();
  runInBackground([post = poster(), reader = readerOf(setup_)] {
    const bool active = reader();
    post([active](EncryptedDNSSettings& settings) {
      settings.checking_ = false;
      settings.active_ = active;
      Q_EMIT settings.changed();
    });
  });
}

std::vector<std::vector<std::string>> EncryptedDNSSettings::installCommands(const fs::path& written) const {
  return {{setup_.install, "-D", "-m", "0644", "-T", "--", written.string(), dropInFile().string()},
          {setup_.systemctl, "try-restart", resolvedUnit}};
}

std::vector<std::vector<std::string>> EncryptedDNSSettings::removeCommands() const {
  return {{setup_.rm, "-f", "--", dropInFile().string()}, {setup_.systemctl, "try-restart", resolvedUnit}};
}

std::optional<std::string> EncryptedDNSSettings::runAll(PrivilegedCommand& privileged,
                                                        const std::vector<std::vector<std::string>>& commands,
                                                        bool* cancelled, std::size_t* failedAt) {
  for (std::size_t step = 0; step < commands.size(); ++step) {
    const auto ran = privileged.run(commands[step]);
    if (ran) continue;
    *failedAt = step;
    *cancelled = ran.error().kind == PrivilegedCommandError::Kind::cancelled;
    return sentence(ran.error().message);
  }
  return std::nullopt;
}

void EncryptedDNSSettings::finish(std::optional<EncryptedDNSNotice> notice, std::optional<bool> active) {
  working_ = false;
  notice_ = std::move(notice);
  if (active) active_ = active;
  Q_EMIT changed();
}

void EncryptedDNSSettings::install() {
  if (working_) return;
  const DNSResolver& resolver = encryptedDNSResolver(resolverID_);
  const std::optional<std::string> profile = DNSResolver::configurationProfile(resolver, usesTLS(protocolRaw_));
  if (!profile) {
    notice_ = {"systemd-resolved cannot send lookups over HTTPS. Choose DNS over TLS to install " + resolver.name + ".",
               true};
    Q_EMIT changed();
    return;
  }
  if (!setup_.privileged) {
    notice_ = {"This copy of Corvane cannot change system settings, so encrypted DNS was not installed.", true};
    Q_EMIT changed();
    return;
  }
  const std::optional<fs::path> folder = privateFolder();
  if (!folder) {
    notice_ = {"The setting could not be prepared: no private temporary folder could be made.", true};
    Q_EMIT changed();
    return;
  }
  working_ = true;
  notice_.reset();
  Q_EMIT changed();
  const fs::path written = *folder / DNSResolver::profileFileName;
  runInBackground([post = poster(), privileged = setup_.privileged, commands = installCommands(written),
                   target = setup_.dropInFolder.string(), folder = *folder, written, text = *profile,
                   name = resolver.name, reader = readerOf(setup_)] {
    const auto done = [&post](EncryptedDNSNotice notice, std::optional<bool> active) {
      post([notice = std::move(notice), active](EncryptedDNSSettings& settings) { settings.finish(notice, active); });
    };
    std::optional<EncryptedDNSNotice> failure;
    if (auto wrote = writeFileAtomically(written, text, 0644); !wrote) {
      failure = {"The setting could not be prepared: " + sentence(wrote.error().message) + ".", true};
    } else {
      bool cancelled = false;
      std::size_t failedAt = 0;
      if (const auto reason = runAll(*privileged, commands, &cancelled, &failedAt)) {
        const std::string why = reason->empty() ? "" : ": " + *reason;
        if (failedAt == 0) {
          failure =
              cancelled
                  ? EncryptedDNSNotice{"The password dialog was closed, so encrypted DNS was not installed.", true}
                  : EncryptedDNSNotice{"The setting could not be written to " + target + why + ".", true};
        } else {
          failure = {cancelled ? "The setting was written, but the password dialog for restarting systemd-resolved "
                                 "was closed. It takes effect when systemd-resolved next starts."
                               : "The setting was written, but systemd-resolved could not be restarted" + why +
                                     ". It takes effect when systemd-resolved next starts.",
                     true};
        }
      }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    const bool active = reader();
    if (failure) {
      done(*failure, active);
    } else if (active) {
      done({"Installed: lookups go to " + name + " over TLS.", false}, active);
    } else {
      done({"Installed, but encrypted DNS is not in effect: systemd-resolved may not be running, or another program "
            "manages this computer's DNS.",
            true},
           active);
    }
  });
}

void EncryptedDNSSettings::remove() {
  if (working_) return;
  if (!setup_.privileged) {
    notice_ = {"This copy of Corvane cannot change system settings, so the setting was not removed.", true};
    Q_EMIT changed();
    return;
  }
  working_ = true;
  notice_.reset();
  Q_EMIT changed();
  runInBackground([post = poster(), privileged = setup_.privileged, commands = removeCommands(),
                   reader = readerOf(setup_)] {
    bool cancelled = false;
    std::size_t failedAt = 0;
    std::optional<EncryptedDNSNotice> notice;
    if (const auto reason = runAll(*privileged, commands, &cancelled, &failedAt)) {
      const std::string why = reason->empty() ? "" : ": " + *reason;
      if (failedAt == 0) {
        notice = cancelled ? EncryptedDNSNotice{"The password dialog was closed, so the setting was not removed.", true}
                           : EncryptedDNSNotice{"The setting could not be removed" + why + ".", true};
      } else {
        notice = {cancelled ? "The setting was removed, but the password dialog for restarting systemd-resolved was "
                              "closed. The change takes effect when systemd-resolved next starts."
                            : "The setting was removed, but systemd-resolved could not be restarted" + why +
                                  ". The change takes effect when systemd-resolved next starts.",
                  true};
      }
    } else {
      notice = {"Removed: systemd-resolved no longer takes Corvane's encrypted DNS setting.", false};
    }
    const bool active = reader();
    post([notice = *notice, active](EncryptedDNSSettings& settings) { settings.finish(notice, active); });
  });
}

}  // namespace corvane
