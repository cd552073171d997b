#include "corvane/app/apps/AppDossierViewModel.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <mutex>

#include "corvane/app/apps/AppDossierRows.hpp"
#include "corvane/app/kit/DesktopLaunch.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// One reader while any model uses it, for one index of entries: its dpkg index and digests are
// built once, not per program shown.
std::shared_ptr<AppDossierReader> machineReader(const std::shared_ptr<const DesktopEntryIndex>& entries) {
  static std::mutex mutex;
  static std::weak_ptr<AppDossierReader> kept;
  static std::weak_ptr<const DesktopEntryIndex> keptEntries;
  std::lock_guard lock(mutex);
  std::shared_ptr<AppDossierReader> reader = kept.lock();
  if (!reader || keptEntries.lock() != entries) {
    AppDossierReader::Settings settings = AppDossierReader::Settings::fromEnvironment();
    // The entries the composition root built (none: the dossier then says nothing of an entry).
    settings.entryFor = [entries](const std::string& executable) -> std::optional<AppDossierEntry> {
      const DesktopEntry* entry = entries ? entries->entryFor(executable) : nullptr;
      if (!entry) return std::nullopt;
      AppDossierEntry found{.path = entry->file.string(), .id = entry->id, .name = entry->name};
      if (!entry->comment.empty()) found.comment = entry->comment;
      if (!entry->mainCategory.empty()) found.mainCategory = entry->mainCategory;
      return found;
    };
    reader = std::make_shared<AppDossierReader>(std::move(settings));
    kept = reader;
    keptEntries = entries;
  }
  return reader;
}

AppDossierViewModel::Ports withDesktop(AppDossierViewModel::Ports ports) {
  if (!ports.read) {
    std::shared_ptr<AppDossierReader> reader = machineReader(ports.entries);
    ports.read = [reader](const std::string& path, const std::vector<std::int32_t>& pids) {
      return reader->read(path, std::span<const std::int32_t>(pids));
    };
  }
  if (!ports.reveal) ports.reveal = revealInFileManager;
  if (!ports.copy) {
    ports.copy = [](const QString& text) {
      if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    };
  }
  return ports;
}

}  // namespace

void revealInFileManager(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  const auto openFolder = [folder] { startDesktopProgram(QStringLiteral("xdg-open"), {folder}); };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    openFolder();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [openFolder](QDBusPendingCallWatcher* done) {
    // No file manager answers on the bus: open the folder instead.
    if (done->isError()) openFolder();
    done->deleteLater();
  });
}

AppDossierViewModel::AppDossierViewModel(const QString& path, bool geek, QObject* parent)
    : AppDossierViewModel(path, geek, Ports{}, parent) {}

AppDossierViewModel::AppDossierViewModel(const QString& path, bool geek, Ports ports, QObject* parent)
    : AppDossierViewModel(path, {}, geek, std::move(ports), parent) {}

AppDossierViewModel::AppDossierViewModel(const QString& path, std::vector<std::int32_t> pids, bool geek, Ports ports,
                                         QObject* parent)
    : QObject(parent), ports_(withDesktop(std::move(ports))), path_(path), pids_(std::move(pids)), geek_(geek) {
  load();
}

AppDossierViewModel::~AppDossierViewModel() = default;

void AppDossierViewModel::setPath(const QString& path) {
  if (path != path_) setProgram(path, {});
}

void AppDossierViewModel::setProgram(const QString& path, std::vector<std::int32_t> pids) {
  if (path == path_) {
    // The first processes seen for the program shown: read again to compare the running one.
    const bool firstSeen = pids_.empty() && !pids.empty();
    pids_ = std::move(pids);
    if (firstSeen) load();
    return;
  }
  path_ = path;
  pids_ = std::move(pids);
  Q_EMIT pathChanged();
  load();
}

void AppDossierViewModel::setGeek(bool geek) {
  if (geek == geek_) return;
  geek_ = geek;
  Q_EMIT geekChanged();
  rebuildRows();
}

void AppDossierViewModel::load() {
  const std::uint64_t generation = ++generation_;
  const bool hadDossier = dossier_.has_value();
  dossier_.reset();
  if (hadDossier) Q_EMIT dossierChanged();
  rebuildRows();
  QPointer<AppDossierViewModel> self(this);
  auto read = ports_.read;
  const std::string path = path_.toStdString();
  QThreadPool::globalInstance()->start([self, read, path, pids = pids_, generation] {
    AppDossier dossier = read(path, pids);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, generation, dossier = std::move(dossier)]() mutable {
          if (self) self->apply(generation, std::move(dossier));
        },
        Qt::QueuedConnection);
  });
}

void AppDossierViewModel::apply(std::uint64_t generation, AppDossier dossier) {
  // A read for a path no longer shown.
  if (generation != generation_) return;
  dossier_ = std::move(dossier);
  Q_EMIT dossierChanged();
  rebuildRows();
}

void AppDossierViewModel::rebuildRows() {
  QVariantList rows;
  if (dossier_) {
    for (const AppDossierRow& row : appDossierRows(*dossier_, geek_)) {
      // Paths and entry names shown with their hidden characters escaped; copied as they are.
      rows.push_back(QVariantMap{{QStringLiteral("label"), qt(row.label)},
                                 {QStringLiteral("value"), qt(displayPath(row.value))},
                                 {QStringLiteral("copyValue"), qt(row.value)},
                                 {QStringLiteral("mono"), row.mono},
                                 {QStringLiteral("copy"), row.copy},
                                 {QStringLiteral("copyLabel"), QStringLiteral("Copy ") + qt(row.label)}});
    }
  }
  if (rows == rows_) return;
  rows_ = std::move(rows);
  Q_EMIT rowsChanged();
}

QString AppDossierViewModel::title() const { return QString::fromLatin1(appdossier::title); }
QString AppDossierViewModel::loadingText() const { return QString::fromLatin1(appdossier::loading); }
QString AppDossierViewModel::revealText() const { return QString::fromLatin1(appdossier::reveal); }
double AppDossierViewModel::wideWidth() const { return appdossier::wideWidth; }

QString AppDossierViewModel::originLabel() const {
  return dossier_ ? qt(appDossierOriginLook(*dossier_).label) : QString();
}
QString AppDossierViewModel::originExplanation() const {
  return dossier_ ? qt(appDossierOriginLook(*dossier_).explanation) : QString();
}
QString AppDossierViewModel::originSymbol() const {
  return dossier_ ? qt(appDossierOriginLook(*dossier_).symbol) : QStringLiteral("exclamationmark.triangle");
}
Tone AppDossierViewModel::originTone() const {
  if (!dossier_) return Tone::Secondary;
  return appDossierOriginLook(*dossier_).tone;
}
QString AppDossierViewModel::summary() const {
  return dossier_ && dossier_->summary ? qt(*dossier_->summary) : QString();
}
QString AppDossierViewModel::note() const {
  return geek_ || !dossier_ ? QString() : QString::fromLatin1(appdossier::geekNote);
}

void AppDossierViewModel::reveal() {
  if (!dossier_) return;
  ports_.reveal(qt(dossier_->executablePath));
}

void AppDossierViewModel::copyRow(int index) {
  if (index < 0 || index >= rows_.size()) return;
  const QVariantMap row = rows_[index].toMap();
  if (!row.value(QStringLiteral("copy")).toBool()) return;
  ports_.copy(row.value(QStringLiteral("copyValue")).toString());
}

}  // namespace corvane
