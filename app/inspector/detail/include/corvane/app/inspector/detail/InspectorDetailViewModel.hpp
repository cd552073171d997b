#pragma once
// The session detail of the Inspector window's requests workspace. The workspace hands it the
// selected session's id; it reads that session from the store (the full copy with bodies once it
// is held, the table copy until then), has the store fetch it whole at every change of the table
// copy, masks the secrets the capture analysis finds unless the user revealed this session, and
// shows the raw capture detail, the sealed explanation or the request and response panes.
// Secrets are revealed for one session at a time: any change of selection masks them again.
//
// Main thread only; the store and the analysis outlive it.

#include <QObject>
#include <QString>
#include <optional>

#include "corvane/app/inspector/data/InspectorAnalysis.hpp"
#include "corvane/app/inspector/data/InspectorStore.hpp"
#include "corvane/app/inspector/data/RawCaptureDetailViewModel.hpp"
#include "corvane/app/inspector/detail/InspectorDetail.hpp"
#include "corvane/app/inspector/detail/SealedDetailViewModel.hpp"
#include "corvane/app/inspector/detail/SecretBannerModel.hpp"
#include "corvane/app/inspector/panes/RequestPaneModel.hpp"
#include "corvane/app/inspector/panes/ResponsePaneModel.hpp"

namespace corvane {

class InspectorDetailViewModel : public QObject {
  Q_OBJECT
  // The selected session's id ("" for none); the workspace writes it.
  Q_PROPERTY(QString selection READ selectionText WRITE setSelectionText NOTIFY selectionChanged)
  // Exactly one holds: what the detail area shows now.
  Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY bodyChanged)
  Q_PROPERTY(bool showsRaw READ showsRaw NOTIFY bodyChanged)
  Q_PROPERTY(bool showsSealed READ showsSealed NOTIFY bodyChanged)
  Q_PROPERTY(bool showsPanes READ showsPanes NOTIFY bodyChanged)
  Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
  Q_PROPERTY(QString emptyDescription READ emptyDescription CONSTANT)
  Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
  // The store is fetching this session with its bodies.
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool revealed READ isRevealed NOTIFY revealedChanged)
  Q_PROPERTY(QObject* banner READ banner CONSTANT)
  Q_PROPERTY(QObject* sealed READ sealed CONSTANT)
  Q_PROPERTY(QObject* raw READ raw CONSTANT)
  Q_PROPERTY(QObject* requestPane READ requestPane CONSTANT)
  Q_PROPERTY(QObject* responsePane READ responsePane CONSTANT)

 public:
  // `analysis` may be null: the detail then finds and masks the secrets itself.
  InspectorDetailViewModel(InspectorStore& store, InspectorAnalysis* analysis, QObject* parent = nullptr);
  ~InspectorDetailViewModel() override;

  const std::optional<Uuid>& selection() const { return selection_; }
  void setSelection(std::optional<Uuid> selection);
  QString selectionText() const;
  // An id that does not parse selects nothing.
  void setSelectionText(const QString& text);

  // The banner's button: reveals the selected session's secrets, or masks them again.
  Q_INVOKABLE void toggleReveal();

  InspectorDetail::Body body() const { return choice_.body; }
  const InspectorDetail::Choice& choice() const { return choice_; }
  bool showsEmpty() const { return choice_.body == InspectorDetail::Body::empty; }
  bool showsRaw() const { return choice_.body == InspectorDetail::Body::raw; }
  bool showsSealed() const { return choice_.body == InspectorDetail::Body::sealed; }
  bool showsPanes() const { return choice_.body == InspectorDetail::Body::panes; }
  QString emptyTitle() const;
  QString emptyDescription() const;
  QString emptySymbol() const;
  bool loading() const { return loading_; }
  bool isRevealed() const { return revealed_.has_value() && revealed_ == selection_; }

  // What every view below the detail receives: masked unless revealed; none while empty.
  const std::optional<InspectorSession>& shownSession() const { return shown_; }
  const std::vector<SecretFinding>& findings() const { return banner_.findings(); }

  SecretBannerModel* banner() { return &banner_; }
  SealedDetailViewModel* sealed() { return &sealed_; }
  RawCaptureDetailViewModel* raw() { return &raw_; }
  // The panes keep their selected tabs while the selection moves between exchanges.
  RequestPaneModel* requestPane() { return &requestPane_; }
  ResponsePaneModel* responsePane() { return &responsePane_; }

 Q_SIGNALS:
  void selectionChanged();
  void bodyChanged();
  void loadingChanged();
  void revealedChanged();
  // The shown session changed (another one, a newer copy, masked or revealed).
  void shownSessionChanged();

 private:
  void refresh();
  void onRowsChanged();

  InspectorStore& store_;
  InspectorAnalysis* analysis_;
  std::optional<Uuid> selection_;
  std::optional<Uuid> revealed_;
  // The table copy the last fetch was asked for: a new one asks again.
  std::optional<InspectorSession> fetchedFor_;
  std::optional<InspectorSession> shown_;
  InspectorDetail::Choice choice_;
  bool loading_ = false;
  // True while refresh() asks the store for the full copy.
  bool askingForDetail_ = false;
  SecretBannerModel banner_;
  SealedDetailViewModel sealed_;
  RawCaptureDetailViewModel raw_;
  RequestPaneModel requestPane_;
  ResponsePaneModel responsePane_;
};

}  // namespace corvane
