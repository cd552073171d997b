#include "corvane/app/kit/SingleInstance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/FileTrust.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane {
namespace {

// "reopen\n", or "reopen <token>\n" with the launch's activation token.
constexpr std::string_view request = "reopen";
constexpr const char* confirmation = "ok\n";

// The folder of the user's own that nobody else can take first: "corvane" in the cache folder,
// when every folder from "/" down to it is the user's or root's and closed to others.
std::expected<std::filesystem::path, std::string> cacheFolder(const std::filesystem::path& cache) {
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected("The folder " + quotedPathForLog(cache) + " could not be created: " + std::strerror(errno) +
                           ".");
  }
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(cache, error);
  if (error)
    return std::unexpected("The folder " + quotedPathForLog(cache) + " could not be used: " + error.message() + ".");
  const std::filesystem::path folder = real / "corvane";
  if (!filetrust::foldersAboveAreGuarded(folder, ::geteuid())) {
    return std::unexpected("The folder " + quotedPathForLog(folder) +
                           " is refused because a folder above it is another user's or open to others.");
  }
  auto made = paths::ownPrivateFolder(folder);
  if (!made) return std::unexpected(made.error().message);
  return *made;
}

}  // namespace

InstancePlaces InstancePlaces::fromEnvironment() { return fromEnvironment("/run/user"); }

InstancePlaces InstancePlaces::fromEnvironment(const std::filesystem::path& userRuntimeFolders) {
  InstancePlaces places;
  const std::filesystem::path own = userRuntimeFolders / std::to_string(::getuid());
  struct ::stat info {};
  if (::lstat(own.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
      (info.st_mode & 07777) == 0700) {
    places.runtime = own;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    places.runtime = std::filesystem::path(runtime);
  }
  if (const std::optional<std::string> temporary = testseams::value("CORVANE_INSTANCE_TMP_DIR");
      temporary && temporary->starts_with('/')) {
    places.sharedTemporary = *temporary;
  }
  auto cache = paths::cacheHome();
  if (cache) {
    places.cache = *cache;
  } else {
    places.cache = std::unexpected(cache.error().message);
  }
  return places;
}

std::expected<InstanceFolder, std::string> instanceFolder(const InstancePlaces& places) {
  // The runtime folder is the user's alone (the session made it): nobody else can take a name in it.
  if (places.runtime) {
    auto folder = paths::ownPrivateFolder(*places.runtime / "corvane");
    if (!folder) return std::unexpected(folder.error().message);
    return InstanceFolder{*folder, std::nullopt};
  }
  const std::filesystem::path shared = places.sharedTemporary / ("corvane-" + std::to_string(::getuid()));
  auto folder = paths::ownPrivateFolder(shared);
  if (folder) return InstanceFolder{*folder, std::nullopt};
  const std::string refusal = folder.error().message;
  if (!places.cache) return std::unexpected(refusal + " " + places.cache.error());
  auto own = cacheFolder(*places.cache);
  if (!own) return std::unexpected(refusal + " " + own.error());
  return InstanceFolder{*own,
                        refusal + " The one-instance lock and socket are in " + quotedPathForLog(*own) + " instead."};
}

SingleInstance::SingleInstance(std::filesystem::path folder, QString name, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), name_(std::move(name)) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() {
  server_.close();
  if (lock_ >= 0) ::close(lock_);
}

std::filesystem::path SingleInstance::socketPath() const { return folder_ / (name_.toStdString() + ".sock"); }

SingleInstance::Role SingleInstance::start() {
  const std::filesystem::path lockPath = folder_ / (name_.toStdString() + ".lock");
  lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_ < 0) {
    problem_ = "the lock " + lockPath.string() + " cannot be opened: " + std::strerror(errno);
    return role_ = Role::alone;
  }
  if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_);
    lock_ = -1;
    if (errno == EWOULDBLOCK) return role_ = Role::secondary;
    problem_ = "the lock " + lockPath.string() + " cannot be taken: " + std::strerror(errno);
    return role_ = Role::alone;
  }
  return role_ = Role::primary;
}

bool SingleInstance::listen() {
  if (role_ != Role::primary) return false;
  // First: whatever socket is there was left by an instance that is gone.
  const QString socket = QString::fromStdString(socketPath().string());
  QLocalServer::removeServer(socket);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(socket)) {
    problem_ = "the socket " + socketPath().string() + " cannot be listened on: " + server_.errorString().toStdString();
    return false;
  }
  return true;
}

void SingleInstance::onConnection() {
  while (QLocalSocket* connection = server_.nextPendingConnection()) {
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    connect(connection, &QLocalSocket::readyRead, this, [this, connection] {
      while (connection->canReadLine()) {
        const QByteArray line = connection->readLine(2048);
        const std::string_view text(line.constData(), static_cast<std::size_t>(line.size()));
        if (!text.starts_with(request) || !text.ends_with('\n')) continue;
        std::string_view rest = text.substr(request.size(), text.size() - request.size() - 1);
        if (!rest.empty() && !rest.starts_with(' ')) continue;
        if (!rest.empty()) rest.remove_prefix(1);
        // A token that is none is dropped, never handed to the desktop; the window still comes.
        const QString token =
            isActivationToken(rest) ? QString::fromLatin1(rest.data(), static_cast<qsizetype>(rest.size())) : QString();
        connection->write(confirmation);
        connection->flush();
        Q_EMIT reopenRequested(token);
      }
    });
  }
}

bool SingleInstance::askToReopen(int milliseconds) const { return askToReopen(socketPath(), milliseconds); }

bool SingleInstance::isActivationToken(std::string_view token) {
  if (token.empty() || token.size() > 1024) return false;
  return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

std::string SingleInstance::launchActivationToken() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (value && isActivationToken(value)) return value;
  }
  return {};
}

bool SingleInstance::askToReopen(const std::filesystem::path& socket, int milliseconds,
                                 const std::string& activationToken) {
  std::string line(request);
  if (isActivationToken(activationToken)) line += " " + activationToken;
  line += "\n";
  QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) {
    QLocalSocket connection;
    connection.connectToServer(QString::fromStdString(socket.string()));
    if (connection.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
      connection.write(line.data(), static_cast<qint64>(line.size()));
      connection.flush();
      while (!deadline.hasExpired()) {
        if (connection.canReadLine()) return connection.readLine() == confirmation;
        if (!connection.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) break;
      }
      if (connection.canReadLine()) return connection.readLine() == confirmation;
      return false;
    }
    // The running instance holds the lock but may not listen yet: try again shortly.
    QThread::msleep(50);
  }
  return false;
}

}  // namespace corvane
