#pragma once
// The Encrypted DNS pane's backing: the stored resolver and transport, whether encrypted DNS is in
// effect (DNSResolver's reader, run away from the main thread as it waits on the system bus), and
// installing or removing Corvane's systemd-resolved setting. Both changes go through the
// privileged command as argument vectors (install(1) of a file this process wrote in a private
// folder, rm(1) of the one fixed path, then a restart of systemd-resolved), never a shell; their
// outcome is one sentence. Main thread.

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/settings/EncryptedDNSSettingsRows.hpp"
#include "corvane/platform/PrivilegedCommand.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class EncryptedDNSSettings : public QObject {
  Q_OBJECT

 public:
  struct Setup {
    // None: the choice is kept for this run only.
    UserDefaultsPtr defaults;
    // None: this copy cannot change system settings.
    PrivilegedCommandPtr privileged;
    // Required: where results come back to.
    SchedulerPtr mainThread;
    // Whether encrypted DNS is in effect; none: DNSResolver::encryptedDNSInEffect on the system bus.
    std::function<bool()> reader;
    // Runs the reader and the changes away from the main thread; none: a thread of their own.
    std::function<void(std::function<void()>)> background;
    // resolved's drop-in folder.
    std::filesystem::path dropInFolder = "/etc/systemd/resolved.conf.d";
    std::string install = "/usr/bin/install";
    std::string rm = "/bin/rm";
    std::string systemctl = "/usr/bin/systemctl";
  };

  explicit EncryptedDNSSettings(Setup setup, QObject* parent = nullptr);
  ~EncryptedDNSSettings() override;

  // The pane's inputs now.
  EncryptedDNSInputs inputs() const;
  std::filesystem::path dropInFile() const;

  // The picker's choices; an index outside the list changes nothing.
  void chooseResolver(int index);
  void chooseProtocol(int index);
  // Reads whether encrypted DNS is in effect again (the pane does so each time it is made).
  void check();
  void install();
  void remove();

  // The commands the changes run, each program first.
  std::vector<std::vector<std::string>> installCommands(const std::filesystem::path& written) const;
  std::vector<std::vector<std::string>> removeCommands() const;

 Q_SIGNALS:
  void changed();

 private:
  void runInBackground(std::function<void()> work);
  // Runs a step on the main thread while this object still exists; callable from any thread.
  using Poster = std::function<void(std::function<void(EncryptedDNSSettings&)>)>;
  Poster poster() const;
  void finish(std::optional<EncryptedDNSNotice> notice, std::optional<bool> active);
  // The first failing command's sentence (empty when it gave none), with whether it was dismissed.
  static std::optional<std::string> runAll(PrivilegedCommand& privileged,
                                           const std::vector<std::vector<std::string>>& commands, bool* cancelled,
                                           std::size_t* failedAt);

  Setup setup_;
  std::string resolverID_ = defaultDNSResolverID;
  std::string protocolRaw_ = defaultDNSProtocol;
  std::optional<bool> active_;
  bool checking_ = false;
  bool working_ = false;
  std::optional<EncryptedDNSNotice> notice_;
  std::shared_ptr<EncryptedDNSSettings*> self_;
};

}  // namespace corvane
