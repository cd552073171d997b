#pragma once
// The Flows tab's editor of the selected flow, over the one ComposerStore: its header (name,
// summary, environment, "Continue after a failed step", Run flow / Stop), its steps with the live
// run's records while it runs or the chosen past run's otherwise, the step menus, "Add step" and
// the run history, and a StepDetailModel under each open step. It keeps no flow data: every row
// is made again from the store when it changes, and every edit goes back through the store, which
// saves it at once. Its view state (the chosen run, the open step details) starts afresh whenever
// another flow is selected.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerflows/StepDetailModel.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class FlowEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The Flows tab makes its flow editor's model.")
  Q_PROPERTY(bool hasFlow READ hasFlow NOTIFY changed)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
  Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
  Q_PROPERTY(QString summary READ summary NOTIFY changed)
  Q_PROPERTY(QString environmentTitle READ environmentTitle CONSTANT)
  Q_PROPERTY(QStringList environmentOptions READ environmentOptions NOTIFY changed)
  Q_PROPERTY(int environmentIndex READ environmentIndex WRITE setEnvironmentIndex NOTIFY changed)
  Q_PROPERTY(QString continueTitle READ continueTitle CONSTANT)
  Q_PROPERTY(bool continueOnFailure READ continueOnFailure WRITE setContinueOnFailure NOTIFY changed)
  Q_PROPERTY(QString exportTitle READ exportTitle CONSTANT)
  Q_PROPERTY(QString runTitle READ runTitle CONSTANT)
  Q_PROPERTY(QString runHelp READ runHelp CONSTANT)
  Q_PROPERTY(QString stopTitle READ stopTitle CONSTANT)
  Q_PROPERTY(bool running READ running NOTIFY changed)
  Q_PROPERTY(bool runEnabled READ runEnabled NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* steps READ steps CONSTANT)
  Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
  Q_PROPERTY(QString moveUpTitle READ moveUpTitle CONSTANT)
  Q_PROPERTY(QString moveDownTitle READ moveDownTitle CONSTANT)
  Q_PROPERTY(QString removeTitle READ removeTitle CONSTANT)
  Q_PROPERTY(QString addStepTitle READ addStepTitle CONSTANT)
  Q_PROPERTY(bool addStepEnabled READ addStepEnabled NOTIFY changed)
  Q_PROPERTY(QVariantList addStepItems READ addStepItems NOTIFY changed)
  Q_PROPERTY(QString runsTitle READ runsTitle CONSTANT)
  Q_PROPERTY(QString runsEmptyText READ runsEmptyText CONSTANT)
  Q_PROPERTY(bool hasRuns READ hasRuns NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* runs READ runs CONSTANT)
  Q_PROPERTY(QString writeError READ writeError NOTIFY writeErrorChanged)

 public:
  explicit FlowEditorModel(ComposerStore* store, QObject* parent = nullptr);
  ~FlowEditorModel() override;

  // "Open in Composer" brings the window to its Composer tab through this.
  void setShowComposer(std::function<void()> show) { showComposer_ = std::move(show); }

  bool hasFlow() const;
  QString name() const;
  void setName(const QString& name);
  QString namePlaceholder() const { return QStringLiteral("Flow name"); }
  QString summary() const;
  QString environmentTitle() const { return QStringLiteral("Environment"); }
  // "Composer's current", then each environment in stored order.
  QStringList environmentOptions() const;
  int environmentIndex() const;
  void setEnvironmentIndex(int index);
  QString continueTitle() const { return QStringLiteral("Continue after a failed step"); }
  bool continueOnFailure() const;
  void setContinueOnFailure(bool on);
  QString exportTitle() const { return QStringLiteral("Export..."); }
  QString runTitle() const { return QStringLiteral("Run flow"); }
  QString runHelp() const { return QStringLiteral("Run every step in order (Ctrl+Return)"); }
  QString stopTitle() const { return QStringLiteral("Stop"); }
  bool running() const;
  bool runEnabled() const;
  KeyedListModel* steps() const { return steps_.get(); }
  QString openTitle() const { return QStringLiteral("Open in Composer"); }
  QString moveUpTitle() const { return QStringLiteral("Move Up"); }
  QString moveDownTitle() const { return QStringLiteral("Move Down"); }
  QString removeTitle() const { return QStringLiteral("Remove Step"); }
  QString addStepTitle() const { return QStringLiteral("Add step"); }
  bool addStepEnabled() const { return hasFlow() && !running(); }
  // The menu's lines {key, title, enabled, header}: each collection holding requests as a heading,
  // then its requests ("POST  Log in"; WebSocket and gRPC ones listed but not to be chosen); only
  // "Save requests in the Composer first" when no collection holds one.
  QVariantList addStepItems() const;
  QString runsTitle() const { return QStringLiteral("RUNS"); }
  QString runsEmptyText() const {
    return QStringLiteral("Run the flow to see each step's status, time and response here.");
  }
  bool hasRuns() const;
  KeyedListModel* runs() const { return runs_.get(); }
  QString writeError() const { return writeError_; }

  Q_INVOKABLE void run();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void pickRun(const QString& key);
  Q_INVOKABLE void toggleExpanded(const QString& stepKey);
  Q_INVOKABLE void moveUp(const QString& stepKey);
  Q_INVOKABLE void moveDown(const QString& stepKey);
  Q_INVOKABLE void removeStep(const QString& stepKey);
  Q_INVOKABLE void openInComposer(const QString& stepKey);
  Q_INVOKABLE void addStep(const QString& requestKey);
  Q_INVOKABLE QString proposedFileName() const;
  Q_INVOKABLE void exportFile(const QUrl& file);
  Q_INVOKABLE void dismissWriteError();
  // The open step's detail model; none while the step is closed.
  StepDetailModel* detail(const Uuid& stepID) const;

 Q_SIGNALS:
  void changed();
  void writeErrorChanged();

 private:
  const ComposerFlow* flow() const;
  const FlowRunRecord* shownRun() const;
  const FlowStepRecord* record(const FlowStep& step) const;
  const ComposerRequest* request(const FlowStep& step) const;
  // Applies a change to the store's copy of the flow; nothing when the store holds none.
  void mutate(const std::function<void(ComposerFlow&)>& change);
  void move(const QString& stepKey, int by);
  void refresh();

  QPointer<ComposerStore> store_;
  std::optional<Uuid> flowID_;
  std::optional<Uuid> shownRunID_;
  std::set<Uuid> expanded_;
  std::map<Uuid, std::unique_ptr<StepDetailModel>> details_;
  std::unique_ptr<KeyedMapRows> steps_;
  std::unique_ptr<KeyedMapRows> runs_;
  std::function<void()> showComposer_;
  QString writeError_;
};

}  // namespace corvane
