#include "SingleInstance.hpp"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::program {
namespace {

constexpr const char* request = "reopen\n";
constexpr const char* confirmation = "ok\n";

// The folder `path`, made 0700 when missing; refused when unsafe.
std::expected<std::filesystem::path, std::string> privateFolder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected("the folder " + path.string() + " cannot be made: " + std::strerror(errno));
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return std::unexpected("the folder " + path.string() + " cannot be read: " + std::strerror(errno));
  }
  if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
    return std::unexpected(path.string() + " is not a folder of its own (a symbolic link or a file)");
  }
  if (info.st_uid != ::getuid()) return std::unexpected("the folder " + path.string() + " belongs to another user");
  if ((info.st_mode & 0777) != 0700) return std::unexpected("the folder " + path.string() + " is open to other users");
  return path;
}

}  // namespace

std::expected<std::filesystem::path, std::string> instanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return privateFolder(std::filesystem::path(runtime) / "corvane");
  return privateFolder(std::filesystem::path("/tmp") / ("corvane-" + std::to_string(::getuid())));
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
        const QByteArray line = connection->readLine();
        if (line == request) {
          connection->write(confirmation);
          connection->flush();
          Q_EMIT reopenRequested();
        }
      }
    });
  }
}

bool SingleInstance::askToReopen(int milliseconds) const { return askToReopen(socketPath(), milliseconds); }

bool SingleInstance::askToReopen(const std::filesystem::path& socket, int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) {
    QLocalSocket connection;
    connection.connectToServer(QString::fromStdString(socket.string()));
    if (connection.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
      connection.write(request);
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

}  // namespace corvane::program
