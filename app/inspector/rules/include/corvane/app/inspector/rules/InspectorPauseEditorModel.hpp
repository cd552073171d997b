#pragma once
// The pause editor's view model: one held item's editor (its identity is the item's id), the
// countdown redrawn each second on the main thread's scheduler, the answer sent through the rules
// store, and what became of it. An answer the filter did not take is said here: a refusal with
// the "Too late" sentence, an answer the filter never got with a sentence asking to answer again.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

#include "corvane/app/inspector/rules/InspectorPauseEditor.hpp"
#include "corvane/app/inspector/rules/InspectorRulesStore.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

// The editor's header rows, keyed by row id: typing changes a row in place, so its fields keep
// their focus.
class PauseHeaderRowsModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { idRole = Qt::UserRole + 1, nameRole, valueRole, markRole, removeLabelRole };

  explicit PauseHeaderRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void reset(const InspectorPauseEditor& editor);
  void append(const InspectorPauseEditor& editor);
  void removeAt(int row);
  // The row's texts and mark after an edit.
  void refresh(int row, const InspectorPauseEditor& editor);
  void refreshAll(const InspectorPauseEditor& editor);

 private:
  struct Shown {
    InspectorPauseEditor::HeaderRow row;
    QString mark;
  };
  static Shown shown(const InspectorPauseEditor::HeaderRow& row, const InspectorPauseEditor& editor);
  std::vector<Shown> rows_;
};

class InspectorPauseEditorModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the paused queue.")
  Q_PROPERTY(QString itemId READ itemId CONSTANT)
  Q_PROPERTY(bool isResponse READ isResponse CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString countdown READ countdown NOTIFY countdownChanged)
  Q_PROPERTY(QString method READ method NOTIFY messageChanged)
  Q_PROPERTY(QString url READ url NOTIFY messageChanged)
  Q_PROPERTY(QStringList methods READ methods CONSTANT)
  Q_PROPERTY(QString status READ status NOTIFY messageChanged)
  Q_PROPERTY(QString statusPrompt READ statusPrompt CONSTANT)
  Q_PROPERTY(QString statusHint READ statusHint NOTIFY messageChanged)
  Q_PROPERTY(QString statusReasonLabel READ statusReasonLabel NOTIFY messageChanged)
  Q_PROPERTY(bool statusValid READ statusValid NOTIFY messageChanged)
  // The status box's outline and its hint: the accent and the text for a status that goes out as
  // typed, amber while what is typed is not one.
  Q_PROPERTY(corvane::tones::Tone statusOutlineTone READ statusOutlineTone NOTIFY messageChanged)
  Q_PROPERTY(corvane::tones::Tone statusHintTone READ statusHintTone NOTIFY messageChanged)
  Q_PROPERTY(QString forRequest READ forRequest CONSTANT)
  Q_PROPERTY(QObject* headers READ headers CONSTANT)
  // 0 text, 1 binary, 2 too large (InspectorPauseEditor::BodyState).
  Q_PROPERTY(int bodyState READ bodyState CONSTANT)
  Q_PROPERTY(QString bodyText READ bodyText NOTIFY messageChanged)
  Q_PROPERTY(QString bodyNote READ bodyNote CONSTANT)
  Q_PROPERTY(QString answerCaption READ answerCaption CONSTANT)
  // Each {value (InspectorPauseEditor::Answer), label}.
  Q_PROPERTY(QVariantList answerOptions READ answerOptions CONSTANT)
  Q_PROPERTY(int answer READ answer NOTIFY answerChanged)
  Q_PROPERTY(QString mockStatus READ mockStatus NOTIFY answerChanged)
  Q_PROPERTY(QString mockBody READ mockBody NOTIFY answerChanged)
  Q_PROPERTY(bool hasMockFile READ hasMockFile NOTIFY answerChanged)
  Q_PROPERTY(QString mockFileName READ mockFileName NOTIFY answerChanged)
  Q_PROPERTY(QString mockFileButton READ mockFileButton NOTIFY answerChanged)
  Q_PROPERTY(int delaySeconds READ delaySeconds NOTIFY answerChanged)
  Q_PROPERTY(QString delayText READ delayText NOTIFY answerChanged)
  Q_PROPERTY(bool pauseResponse READ pauseResponse NOTIFY answerChanged)
  Q_PROPERTY(bool saveAsRewrite READ saveAsRewrite NOTIFY answerChanged)
  Q_PROPERTY(bool rewriteToggleEnabled READ rewriteToggleEnabled NOTIFY answerChanged)
  Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
  Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
  Q_PROPERTY(bool canExecute READ canExecute NOTIFY problemChanged)
  // What became of the last answer when the filter did not take it; empty otherwise.
  Q_PROPERTY(QString outcomeText READ outcomeText NOTIFY outcomeChanged)
  Q_PROPERTY(bool outcomeIsFinal READ outcomeIsFinal NOTIFY outcomeChanged)
  // Red for an answer the filter refused for good, amber for one it may still take.
  Q_PROPERTY(corvane::tones::Tone outcomeTone READ outcomeTone NOTIFY outcomeChanged)

 public:
  using SaveRewrite = std::function<void(const InspectorRule&)>;
  using ChooseFile = std::function<std::optional<std::filesystem::path>()>;

  static constexpr const char* tooLateText =
      "Too late: the breakpoint had already timed out and the request went on unchanged.";
  static constexpr const char* notDeliveredText =
      "The filter did not get this answer: it is not connected or did not reply within 5 seconds. The request "
      "still waits, so answer it again.";

  struct Parts {
    InspectorRulesStore* store = nullptr;
    ClockPtr clock;
    SchedulerPtr mainThread;
    SaveRewrite saveRewrite;
    ChooseFile chooseFile;
  };

  InspectorPauseEditorModel(InspectorPausedItem item, std::vector<InspectorRule> rules, Parts parts,
                            QObject* parent = nullptr);
  ~InspectorPauseEditorModel() override;

  const InspectorPauseEditor& editor() const { return editor_; }
  const Uuid& id() const { return editor_.item.id; }
  // An answer is on its way, or a final outcome waits to be read: the queue keeps this editor.
  bool holdsOn() const { return editor_.sending || (outcome_ && *outcome_ == InspectorPauseOutcome::refused); }
  // The current rule list: the breakpoint's rule gives a saved rewrite its match.
  void setRules(std::vector<InspectorRule> rules) { editor_.rules = std::move(rules); }
  // Redraws the countdown from the clock now (the scheduler's tick calls it each second).
  void tick();

  QString itemId() const { return QString::fromStdString(editor_.item.id.text()); }
  bool isResponse() const { return editor_.isResponse(); }
  QString title() const { return QString::fromStdString(editor_.title()); }
  QString countdown() const { return countdown_; }
  QString method() const { return QString::fromStdString(editor_.method); }
  QString url() const { return QString::fromStdString(editor_.url); }
  QStringList methods() const;
  QString status() const { return QString::fromStdString(editor_.status); }
  QString statusPrompt() const { return QString::number(editor_.heldStatus()); }
  QString statusHint() const { return QString::fromStdString(editor_.statusHint().message()); }
  QString statusReasonLabel() const {
    return QStringLiteral("Reason phrase ") + QString::fromStdString(editor_.statusHint().reason);
  }
  bool statusValid() const { return editor_.statusHint().isValid; }
  Tone statusOutlineTone() const { return statusValid() ? Tone::Accent : Tone::AmberMark; }
  Tone statusHintTone() const { return statusValid() ? Tone::Primary : Tone::Amber; }
  QString forRequest() const;
  QObject* headers() { return &headers_; }
  int bodyState() const { return static_cast<int>(editor_.bodyState()); }
  QString bodyText() const { return QString::fromStdString(editor_.bodyText); }
  QString bodyNote() const { return QString::fromStdString(editor_.bodyNote()); }
  QString answerCaption() const;
  QVariantList answerOptions() const;
  int answer() const { return static_cast<int>(editor_.answer); }
  QString mockStatus() const { return QString::fromStdString(editor_.mockStatus); }
  QString mockBody() const { return QString::fromStdString(editor_.mockBody); }
  bool hasMockFile() const { return editor_.mockFile.has_value(); }
  QString mockFileName() const { return editor_.mockFile ? QString::fromStdString(editor_.mockFile->name) : QString(); }
  QString mockFileButton() const { return hasMockFile() ? QStringLiteral("Text") : QStringLiteral("File..."); }
  int delaySeconds() const { return editor_.delaySeconds; }
  QString delayText() const { return QString::number(editor_.delaySeconds) + QStringLiteral(" s"); }
  bool pauseResponse() const { return editor_.pauseResponse; }
  bool saveAsRewrite() const { return editor_.saveAsRewrite; }
  bool rewriteToggleEnabled() const { return editor_.rewriteAllowed(); }
  QString problem() const;
  bool sending() const { return editor_.sending; }
  bool canExecute() const { return !editor_.sending && !editor_.problem(); }
  QString outcomeText() const;
  bool outcomeIsFinal() const { return outcome_ && *outcome_ == InspectorPauseOutcome::refused; }
  Tone outcomeTone() const { return outcomeIsFinal() ? Tone::Red : Tone::AmberMark; }

  Q_INVOKABLE void setMethod(const QString& text);
  Q_INVOKABLE void setUrl(const QString& text);
  Q_INVOKABLE void setStatus(const QString& text);
  Q_INVOKABLE void setHeaderName(int row, const QString& text);
  Q_INVOKABLE void setHeaderValue(int row, const QString& text);
  Q_INVOKABLE void addHeader();
  Q_INVOKABLE void removeHeader(int row);
  Q_INVOKABLE void setBodyText(const QString& text);
  Q_INVOKABLE void setAnswer(int answer);
  Q_INVOKABLE void setMockStatus(const QString& text);
  Q_INVOKABLE void setMockBody(const QString& text);
  Q_INVOKABLE void toggleMockFile();
  Q_INVOKABLE void setDelaySeconds(int seconds);
  Q_INVOKABLE void setPauseResponse(bool on);
  Q_INVOKABLE void setSaveAsRewrite(bool on);
  // Execute: the chosen answer, and the rewrite rule when asked for.
  Q_INVOKABLE void execute();
  // Abort (drop) and Continue unchanged.
  Q_INVOKABLE void abort();
  Q_INVOKABLE void continueUnchanged();
  // Closes the refusal so the queue moves on.
  Q_INVOKABLE void dismissOutcome();

 Q_SIGNALS:
  void countdownChanged();
  void messageChanged();
  void answerChanged();
  void problemChanged();
  void sendingChanged();
  void outcomeChanged();
  // The editor no longer holds on (its answer completed or its refusal was read).
  void released();

 private:
  void send(const InspectorPauseDecision& decision);
  void finishSending(InspectorPauseOutcome outcome);
  void editedMessage();

  InspectorPauseEditor editor_;
  Parts parts_;
  PauseHeaderRowsModel headers_;
  QString countdown_;
  std::optional<InspectorPauseOutcome> outcome_;
  std::optional<Scheduler::TimerId> ticker_;
};

}  // namespace corvane
