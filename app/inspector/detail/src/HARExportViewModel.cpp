#include "corvane/app/inspector/detail/HARExportViewModel.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "corvane/app/inspector/data/InspectorAnalysis.hpp"
#include "corvane/app/inspector/detail/HARExportFlow.hpp"

namespace corvane {
namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

HARExportViewModel::Options HARExportViewModel::standard(InspectorAnalysis* analysis) {
  Options options;
  QPointer<InspectorAnalysis> held(analysis);
  options.fullSessions = [held](std::vector<InspectorSession> sessions,
                                std::function<void(std::vector<InspectorSession>)> done) {
    if (!held) {
      done(std::move(sessions));
      return;
    }
    held->fullSessions(std::move(sessions), std::move(done));
  };
  options.chooseLocation = chooseWithDialog;
  return options;
}

std::optional<QString> HARExportViewModel::chooseWithDialog(const QString& proposedName) {
  // The desktop portal's dialog where there is one, Qt's own otherwise.
  QFileDialog dialog(nullptr, qt(HARExportFlow::dialogTitle));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("HAR files (*.har)"));
  dialog.setDefaultSuffix(QStringLiteral("har"));
  dialog.setDirectory(QDir::homePath());
  dialog.selectFile(proposedName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

HARExportViewModel::HARExportViewModel(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  if (!options_.background) {
    options_.background = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
  }
  if (!options_.now) options_.now = [] { return QDateTime::currentDateTime(); };
  if (options_.version.isEmpty()) options_.version = QCoreApplication::applicationVersion();
  if (options_.version.isEmpty()) options_.version = QStringLiteral("1.0");
}

HARExportViewModel::~HARExportViewModel() = default;

void HARExportViewModel::setRows(std::vector<InspectorSession> rows) {
  rows_ = std::move(rows);
  const bool had = isEnabled();
  hasRequests_ = std::ranges::any_of(rows_, HARExportFlow::hasRequest);
  if (had != isEnabled()) Q_EMIT enabledChanged();
}

void HARExportViewModel::start() {
  if (!isEnabled() || asking_) return;
  // Nothing is remembered between exports: the secrets stay masked unless asked for each time.
  setIncludeSecrets(false);
  setAsking(true);
}

void HARExportViewModel::cancel() { setAsking(false); }

void HARExportViewModel::confirm() {
  if (!asking_) return;
  const bool include = includeSecrets_;
  setAsking(false);
  // The save dialog runs its own event loop: open it once this dialog has gone.
  QTimer::singleShot(0, this, [this, include] {
    if (exporting_ || !options_.chooseLocation) return;
    const std::optional<QString> path = options_.chooseLocation(HARExportFlow::proposedFileName(options_.now()));
    if (!path || path->isEmpty()) return;
    exportTo(*path, include);
  });
}

void HARExportViewModel::exportTo(const QString& path, bool includeSecrets) {
  if (exporting_) return;
  std::vector<InspectorSession> sessions = HARExportFlow::exportable(rows_);
  if (sessions.empty()) return;
  if (alert_) {
    alert_.reset();
    Q_EMIT alertChanged();
  }
  setProgress(-1);
  setExporting(true);
  if (!options_.fullSessions) {
    write(path, includeSecrets, std::move(sessions));
    return;
  }
  QPointer<HARExportViewModel> self(this);
  options_.fullSessions(std::move(sessions), [self, path, includeSecrets](std::vector<InspectorSession> full) {
    if (self) self->write(path, includeSecrets, std::move(full));
  });
}

void HARExportViewModel::write(const QString& path, bool includeSecrets, std::vector<InspectorSession> sessions) {
  const std::size_t withoutBodies = HARExportFlow::countWithoutBodies(sessions);
  const std::size_t entries = sessions.size();
  setProgress(0);
  QPointer<HARExportViewModel> self(this);
  const std::string version = options_.version.toStdString();
  options_.background([self, path, includeSecrets, version, withoutBodies, entries,
                       sessions = std::make_shared<std::vector<InspectorSession>>(std::move(sessions))] {
    const auto post = [](std::function<void()> step) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
    };
    // Progress goes back once a percent at most.
    int lastPercent = 0;
    HARExportFlow::Outcome outcome =
        HARExportFlow::writeFile(path, *sessions, includeSecrets, version, [&](double share) {
          const int percent = static_cast<int>(share * 100);
          if (percent <= lastPercent) return;
          lastPercent = percent;
          post([self, share] {
            if (self && self->exporting_) self->setProgress(share);
          });
        });
    post([self, error = std::move(outcome.error), withoutBodies, entries] {
      if (self) self->end(error, withoutBodies, entries);
    });
  });
}

void HARExportViewModel::end(std::optional<std::string> error, std::size_t withoutBodies, std::size_t entries) {
  setProgress(error ? 0 : 1);
  setExporting(false);
  if (error) {
    alert_ = Alert{qt(HARExportFlow::failureTitle), QString::fromStdString(*error)};
    Q_EMIT alertChanged();
  } else if (withoutBodies > 0) {
    alert_ = Alert{qt(HARExportFlow::partialTitle),
                   QString::fromStdString(HARExportFlow::partialText(withoutBodies, entries))};
    Q_EMIT alertChanged();
  }
  Q_EMIT finished();
}

void HARExportViewModel::dismissAlert() {
  if (!alert_) return;
  alert_.reset();
  Q_EMIT alertChanged();
}

QString HARExportViewModel::label() const {
  return qt(exporting_ ? HARExportFlow::exportingText : HARExportFlow::buttonText);
}
QString HARExportViewModel::tooltip() const { return qt(HARExportFlow::buttonTooltip); }
QString HARExportViewModel::symbol() const { return qt(HARExportFlow::buttonSymbol); }
QString HARExportViewModel::dialogTitle() const { return qt(HARExportFlow::dialogTitle); }
QString HARExportViewModel::includeSecretsText() const { return qt(HARExportFlow::includeSecretsText); }
QString HARExportViewModel::continueText() const { return QStringLiteral("Choose File\u2026"); }
QString HARExportViewModel::cancelText() const { return QStringLiteral("Cancel"); }
QString HARExportViewModel::alertTitle() const { return alert_ ? alert_->title : QString(); }
QString HARExportViewModel::alertText() const { return alert_ ? alert_->text : QString(); }
QString HARExportViewModel::okText() const { return QStringLiteral("OK"); }

void HARExportViewModel::setIncludeSecrets(bool include) {
  if (include == includeSecrets_) return;
  includeSecrets_ = include;
  Q_EMIT includeSecretsChanged();
}

void HARExportViewModel::setExporting(bool exporting) {
  if (exporting == exporting_) return;
  const bool had = isEnabled();
  exporting_ = exporting;
  Q_EMIT exportingChanged();
  if (had != isEnabled()) Q_EMIT enabledChanged();
}

void HARExportViewModel::setProgress(double progress) {
  if (progress == progress_) return;
  progress_ = progress;
  Q_EMIT progressChanged();
}

void HARExportViewModel::setAsking(bool asking) {
  if (asking == asking_) return;
  asking_ = asking;
  Q_EMIT askingChanged();
}

}  // namespace corvane
