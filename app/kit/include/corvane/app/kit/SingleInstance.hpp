#pragma once
// One Corvane per user: the first launch holds a lock and listens on a local socket in the
// user's private runtime folder; a later launch finds the lock taken, asks the running one over
// the socket to bring its main window forward ("reopen"), and exits. Demo and live runs are kept
// apart (names "Corvane-demo" and "Corvane"), so a demo can run beside the live application. The
// traffic widget is one per user the same way, as "widget" in the folder of its lock file
// (widgetLockFile), whose lock tells the application that the widget is placed.
//
// The lock (an flock on "<name>.lock", held for the life of the process) decides who is first,
// so a socket file left by a crashed instance is simply replaced, and two launches at the same
// moment never both listen. The folder is $XDG_RUNTIME_DIR/corvane, else /tmp/corvane-<uid>,
// created 0700 and refused when it is a symbolic link, another user's or open to others. Another
// user can make /tmp/corvane-<uid> first; rather than give up the check then, the launch says so
// once and uses <cache home>/corvane (made 0700, refused the same way, in folders only the user
// or root can change), a name nobody else can take, so every launch still meets at one place.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// Where the lock and socket folder may be; fromEnvironment reads the process's settings.
struct InstancePlaces {
  // The user's own runtime folder that the session made (/run/user/UID, the uid's and 0700), else
  // $XDG_RUNTIME_DIR when set to an absolute path. The variable alone is the caller's to point
  // anywhere, so a second instance started with another one would find no lock and answer too.
  std::optional<std::filesystem::path> runtime;
  // The shared temporary folder: CORVANE_INSTANCE_TMP_DIR (tests), else /tmp.
  std::filesystem::path sharedTemporary = "/tmp";
  // The user's cache folder ($XDG_CACHE_HOME, else ~/.cache), or the sentence why there is none.
  std::expected<std::filesystem::path, std::string> cache = std::unexpected(std::string("no cache folder"));
  static InstancePlaces fromEnvironment();
  // The same, with the users' runtime folders under `userRuntimeFolders` (/run/user).
  static InstancePlaces fromEnvironment(const std::filesystem::path& userRuntimeFolders);
};

struct InstanceFolder {
  std::filesystem::path folder;
  // When the usual folder was refused: one line naming it, why, and the folder used instead.
  std::optional<std::string> notice;
};

// The user's private folder for the lock and socket, made when missing; the sentence why there
// is none when every place is unsafe.
std::expected<InstanceFolder, std::string> instanceFolder(
    const InstancePlaces& places = InstancePlaces::fromEnvironment());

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
  // it is still starting; true once it confirmed. Blocks for at most `milliseconds`. The desktop's
  // activation token this launch was given goes with it: a Wayland compositor lets only a window
  // that shows one take the focus from another program.
  bool askToReopen(int milliseconds = 10000) const;
  static bool askToReopen(const std::filesystem::path& socket, int milliseconds,
                          const std::string& activationToken = launchActivationToken());
  // XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID, when it is one (see isActivationToken); else empty.
  static std::string launchActivationToken();
  // A token as the desktop hands them out: 1 to 1 024 visible ASCII characters without spaces.
  static bool isActivationToken(std::string_view token);

 Q_SIGNALS:
  // Another launch asked for the main window, with its activation token (empty: none).
  void reopenRequested(const QString& activationToken);

 private:
  void onConnection();

  std::filesystem::path folder_;
  QString name_;
  int lock_ = -1;
  Role role_ = Role::alone;
  std::string problem_;
  QLocalServer server_;
};

}  // namespace corvane
