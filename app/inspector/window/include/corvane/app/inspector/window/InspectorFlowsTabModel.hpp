#pragma once
// The Flows tab's view model over the one ComposerStore: its appearance loads the store and, when
// no flow is selected, selects the first one (a selection already made is kept); the detail is the
// selected flow's editor, else the "No flow selected" panel whose "New Flow" makes a flow named
// "New flow"; the store's lastError shows in the "Flows" alert until dismissed. The flow list and
// the flow editor have models of their own, made with the tab's.

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerflows/FlowEditorModel.hpp"
#include "corvane/app/inspector/composerflows/FlowListModel.hpp"

namespace corvane {

class InspectorFlowsTabModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasSelectedFlow READ hasSelectedFlow NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedFlowName READ selectedFlowName NOTIFY selectionChanged)
  Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
  Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
  Q_PROPERTY(QString emptyDescription READ emptyDescription CONSTANT)
  Q_PROPERTY(QString newFlowTitle READ newFlowTitle CONSTANT)
  Q_PROPERTY(corvane::FlowListModel* flowList READ flowList CONSTANT)
  Q_PROPERTY(corvane::FlowEditorModel* flowEditor READ flowEditor CONSTANT)
  Q_PROPERTY(bool alertShown READ alertShown NOTIFY alertChanged)
  Q_PROPERTY(QString alertTitle READ alertTitle CONSTANT)
  Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertChanged)
  Q_PROPERTY(QString alertButton READ alertButton CONSTANT)

 public:
  explicit InspectorFlowsTabModel(ComposerStore* store, QObject* parent = nullptr);

  Q_INVOKABLE void appeared();
  bool hasSelectedFlow() const;
  QString selectedFlowName() const;
  QString emptyTitle() const { return QStringLiteral("No flow selected"); }
  QString emptySymbol() const { return QStringLiteral("list.bullet"); }
  QString emptyDescription() const;
  QString newFlowTitle() const { return QStringLiteral("New Flow"); }
  Q_INVOKABLE void newFlow();
  FlowListModel* flowList() const { return flowList_.get(); }
  FlowEditorModel* flowEditor() const { return flowEditor_.get(); }

  bool alertShown() const;
  QString alertTitle() const { return QStringLiteral("Flows"); }
  QString alertMessage() const;
  QString alertButton() const { return QStringLiteral("OK"); }
  Q_INVOKABLE void dismissAlert();

 Q_SIGNALS:
  void selectionChanged();
  void alertChanged();

 private:
  QPointer<ComposerStore> store_;
  std::unique_ptr<FlowListModel> flowList_;
  std::unique_ptr<FlowEditorModel> flowEditor_;
};

}  // namespace corvane
