#pragma once
// One Corvane per user: the first launch holds a lock and listens on a local socket in the
// user's private runtime folder; a later launch finds the lock taken, asks the running one over
// the socket to bring its main window forward ("reopen"), and exits. Demo and live runs are kept
// apart (names "Corvane-demo" and "Corvane"), so a demo can run beside the live application.
//
// The lock (an flock on "<name>.lock", held for the life of the process) decides who is first,
// so a socket file left by a crashed instance is simply replaced, and two launches at the same
// moment never both listen. The folder is $XDG_RUNTIME_DIR/corvane, else /tmp/corvane-<uid>,
// created 0700 and refused when it is a symbolic link, another user's or open to others.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <expected>
#include <filesystem>
#include <string>

namespace corvane::program {

// The user's private runtime folder, made when missing; the sentence why not when it is unsafe.
std::expected<std::filesystem::path, std::string> instanceFolder();

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Role {
    primary,    // this process is the one instance: it listens for reopen requests
    secondary,  // another instance runs: askToReopen, then exit
    alone,      // no lock could be had (no safe folder): run without the single-instance check
  };

  SingleInstance(std::filesystem::path folder, QString name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock: whether this process is the first. Call once.
  Role start();
  // As the primary: listens for reopen requests, from now on. Called once the application can
  // serve them (a later launch keeps trying to reach it until then); false, with problem(), when
  // the socket cannot be listened on.
  bool listen();
  Role role() const { return role_; }
  // Why the role is `alone`.
  const std::string& problem() const { return problem_; }
  std::filesystem::path socketPath() const;

  // As the secondary: asks the running instance to bring its main window forward, retrying while
  // it is still starting; true once it confirmed. Blocks for at most `milliseconds`.
  bool askToReopen(int milliseconds = 10000) const;
  static bool askToReopen(const std::filesystem::path& socket, int milliseconds);

 Q_SIGNALS:
  // Another launch asked for the main window.
  void reopenRequested();

 private:
  void onConnection();

  std::filesystem::path folder_;
  QString name_;
  int lock_ = -1;
  Role role_ = Role::alone;
  std::string problem_;
  QLocalServer server_;
};

}  // namespace corvane::program
