#pragma once
// The Encrypted DNS pane's backing: the stored resolver, whether this computer's lookups go through
// systemd-resolved and whether encrypted DNS is in effect (DNSResolver's readers, run away from the
// main thread as they wait on the system bus), and
// installing or removing Corvane's systemd-resolved setting. Each change is one privileged command
// (so one password): corvane-dns-setting, which writes or removes the drop-in at its fixed path and
// restarts systemd-resolved, given the resolver's fields as arguments, never a shell line; its
// outcome is one sentence. In demo mode nothing reaches the system: the change is remembered for
// the run and reads as in effect. Main thread.

#include <QObject>
#include <atomic>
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
    // Whether lookups go through systemd-resolved; none: DNSResolver::systemdResolvedInUse.
    std::function<bool()> resolvedInUse;
    // Runs the reader and the changes away from the main thread; none: a thread of their own.
    std::function<void(std::function<void()>)> background;
    // resolved's drop-in folder, where the program puts the file.
    std::filesystem::path dropInFolder = "/etc/systemd/resolved.conf.d";
    // The program that makes the change; empty: an absolute CORVANE_DNS_SETTING (a stand-in in
    // tests), else the installed /usr/libexec/corvane/corvane-dns-setting.
    std::string program;
    // Demo mode: whether the setting is installed is this run's own, and the reader follows it.
    bool isDemo = false;
  };

  explicit EncryptedDNSSettings(Setup setup, QObject* parent = nullptr);
  ~EncryptedDNSSettings() override;

  // The pane's inputs now.
  EncryptedDNSInputs inputs() const;
  std::filesystem::path dropInFile() const;

  // The picker's choice; an index outside the list changes nothing.
  void chooseResolver(int index);
  // Reads whether resolved is in use and encrypted DNS in effect again (the pane does so each time
  // it is made).
  void check();
  void install();
  void remove();

  // The command each change runs, the program first.
  std::vector<std::string> installCommand(const DNSResolver& resolver) const;
  std::vector<std::string> removeCommand() const;

 Q_SIGNALS:
  void changed();

 private:
  void runInBackground(std::function<void()> work);
  // Runs a step on the main thread while this object still exists; callable from any thread.
  using Poster = std::function<void(std::function<void(EncryptedDNSSettings&)>)>;
  Poster poster() const;
  void finish(std::optional<EncryptedDNSNotice> notice, std::optional<bool> active);
  void change(bool installing);
  std::function<bool()> reader() const;
  std::function<bool()> resolvedInUse() const;

  Setup setup_;
  std::string resolverID_ = defaultDNSResolverID;
  std::optional<bool> active_;
  std::optional<bool> resolvedInUse_;
  bool checking_ = false;
  bool working_ = false;
  std::optional<EncryptedDNSNotice> notice_;
  // Demo mode's installed setting.
  std::shared_ptr<std::atomic<bool>> demoInstalled_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<EncryptedDNSSettings*> self_;
};

}  // namespace corvane
