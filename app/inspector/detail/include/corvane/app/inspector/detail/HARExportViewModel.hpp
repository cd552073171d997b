#pragma once
// The Inspector window's "Export HAR" button: it saves the requests of the request table as a HAR
// 1.2 file. Pressing it opens a small dialog that asks whether to include secrets unmasked
// (unticked each time), then the save dialog; the rows are fetched whole from the filter, written
// on a worker thread with progress, and the file replaces its target only once complete. A failure
// is said in a sentence; an export in which some requests came back without their bodies says how
// many. One export at a time.
//
// Main thread only, but for the work handed to `background`.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class InspectorAnalysis;

class HARExportViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString label READ label NOTIFY exportingChanged)
  Q_PROPERTY(QString tooltip READ tooltip CONSTANT)
  Q_PROPERTY(QString symbol READ symbol CONSTANT)
  Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)
  Q_PROPERTY(bool exporting READ isExporting NOTIFY exportingChanged)
  // From 0 to 1 while exporting; below 0 while the bodies are still being fetched.
  Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
  // The dialog before the save dialog.
  Q_PROPERTY(bool asking READ isAsking NOTIFY askingChanged)
  Q_PROPERTY(QString dialogTitle READ dialogTitle CONSTANT)
  Q_PROPERTY(QString includeSecretsText READ includeSecretsText CONSTANT)
  Q_PROPERTY(bool includeSecrets READ includeSecrets WRITE setIncludeSecrets NOTIFY includeSecretsChanged)
  Q_PROPERTY(corvane::tones::Tone secretsBoxOutline READ secretsBoxOutline NOTIFY includeSecretsChanged)
  // The include-secrets box: filled with the accent while checked.
  Q_PROPERTY(corvane::tones::Tone secretsBoxFill READ secretsBoxFill NOTIFY includeSecretsChanged)
  Q_PROPERTY(QString continueText READ continueText CONSTANT)
  Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
  // After an export: a failure, or how many requests went without bodies.
  Q_PROPERTY(bool alertShown READ alertShown NOTIFY alertChanged)
  Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY alertChanged)
  Q_PROPERTY(QString alertText READ alertText NOTIFY alertChanged)
  Q_PROPERTY(QString okText READ okText CONSTANT)

 public:
  // Replaces each session with the filter's full copy while it holds one; `done` once on the
  // main thread.
  using FullSessions =
      std::function<void(std::vector<InspectorSession>, std::function<void(std::vector<InspectorSession>)>)>;
  // The save dialog with the proposed file name; none when the user cancelled.
  using ChooseLocation = std::function<std::optional<QString>(const QString& proposedName)>;
  // Runs work off the main thread.
  using Background = std::function<void(std::function<void()>)>;

  struct Options {
    FullSessions fullSessions;
    ChooseLocation chooseLocation;
    // The application's thread pool when empty.
    Background background;
    // The local time for the file name; now when empty.
    std::function<QDateTime()> now;
    // The creator's version in the file; the application's version, else "1.0", when empty.
    QString version;
  };

  // The application's: the analysis's full copies (the rows as they are without one) and Qt's
  // save dialog.
  static Options standard(InspectorAnalysis* analysis);
  static std::optional<QString> chooseWithDialog(const QString& proposedName);

  explicit HARExportViewModel(Options options, QObject* parent = nullptr);
  ~HARExportViewModel() override;

  // The request table's rows, in table order.
  void setRows(std::vector<InspectorSession> rows);

  // The button: asks about secrets first.
  Q_INVOKABLE void start();
  Q_INVOKABLE void cancel();
  // The dialog's confirmation: the save dialog, then the export to where it says.
  Q_INVOKABLE void confirm();
  Q_INVOKABLE void dismissAlert();
  // The export itself, to a chosen file.
  void exportTo(const QString& path, bool includeSecrets);

  QString label() const;
  QString tooltip() const;
  QString symbol() const;
  bool isEnabled() const { return hasRequests_ && !exporting_; }
  bool isExporting() const { return exporting_; }
  double progress() const { return progress_; }
  bool isAsking() const { return asking_; }
  QString dialogTitle() const;
  QString includeSecretsText() const;
  bool includeSecrets() const { return includeSecrets_; }
  Tone secretsBoxOutline() const { return includeSecrets() ? Tone::Accent : Tone::PlateHairline; }
  Tone secretsBoxFill() const { return includeSecrets() ? Tone::Accent : Tone::Surface; }
  void setIncludeSecrets(bool include);
  QString continueText() const;
  QString cancelText() const;
  bool alertShown() const { return alert_.has_value(); }
  QString alertTitle() const;
  QString alertText() const;
  QString okText() const;

 Q_SIGNALS:
  void enabledChanged();
  void exportingChanged();
  void progressChanged();
  void askingChanged();
  void includeSecretsChanged();
  void alertChanged();
  // An export ended, saved or not.
  void finished();

 private:
  struct Alert {
    QString title;
    QString text;
  };
  void setExporting(bool exporting);
  void setProgress(double progress);
  void setAsking(bool asking);
  void write(const QString& path, bool includeSecrets, std::vector<InspectorSession> sessions);
  void end(std::optional<std::string> error, std::size_t withoutBodies, std::size_t entries);

  Options options_;
  std::vector<InspectorSession> rows_;
  bool hasRequests_ = false;
  bool exporting_ = false;
  double progress_ = 0;
  bool asking_ = false;
  bool includeSecrets_ = false;
  std::optional<Alert> alert_;
};

}  // namespace corvane
