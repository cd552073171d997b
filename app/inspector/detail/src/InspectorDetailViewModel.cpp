#include "corvane/app/inspector/detail/InspectorDetailViewModel.hpp"

#include <algorithm>

#include "corvane/app/inspector/data/SessionSecrets.hpp"

namespace corvane {
namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

InspectorDetailViewModel::InspectorDetailViewModel(InspectorStore& store, InspectorAnalysis* analysis, QObject* parent)
    : QObject(parent), store_(store), analysis_(analysis) {
  connect(&store_, &InspectorStore::rowsChanged, this, &InspectorDetailViewModel::onRowsChanged);
  connect(&store_, &InspectorStore::detailChanged, this, [this] {
    // loadDetail() announces its fetch at once; the refresh that called it goes on by itself.
    if (!askingForDetail_) refresh();
  });
  connect(&banner_, &SecretBannerModel::toggled, this, &InspectorDetailViewModel::toggleReveal);
}

InspectorDetailViewModel::~InspectorDetailViewModel() = default;

void InspectorDetailViewModel::setSelection(std::optional<Uuid> selection) {
  if (selection == selection_) return;
  selection_ = std::move(selection);
  // A reveal lasts until another session is selected: the next one always starts masked.
  const bool wasRevealed = revealed_.has_value();
  revealed_.reset();
  fetchedFor_.reset();
  Q_EMIT selectionChanged();
  if (wasRevealed) Q_EMIT revealedChanged();
  refresh();
}

QString InspectorDetailViewModel::selectionText() const {
  return selection_ ? QString::fromStdString(selection_->text()) : QString();
}

void InspectorDetailViewModel::setSelectionText(const QString& text) { setSelection(Uuid::parse(text.toStdString())); }

void InspectorDetailViewModel::toggleReveal() {
  if (!selection_) return;
  if (revealed_ == selection_) {
    revealed_.reset();
  } else {
    revealed_ = selection_;
  }
  Q_EMIT revealedChanged();
  refresh();
}

QString InspectorDetailViewModel::emptyTitle() const { return qt(InspectorDetail::emptyTitle); }
QString InspectorDetailViewModel::emptyDescription() const { return qt(InspectorDetail::emptyDescription); }
QString InspectorDetailViewModel::emptySymbol() const { return qt(InspectorDetail::emptySymbol); }

void InspectorDetailViewModel::onRowsChanged() {
  if (!selection_) return;
  const InspectorStore::RowsChange& change = store_.lastChange();
  if (change.whole || std::ranges::find(change.changed, *selection_) != change.changed.end()) refresh();
}

void InspectorDetailViewModel::refresh() {
  std::optional<InspectorSession> table = selection_ ? store_.session(*selection_) : std::nullopt;
  if (table && fetchedFor_ != table) {
    // Each new table copy (the first look, a newer copy merged by polling) asks for the full one;
    // the store does nothing when its copy is current or the same fetch runs already.
    fetchedFor_ = table;
    askingForDetail_ = true;
    store_.loadDetail(*selection_);
    askingForDetail_ = false;
  }
  if (!table) fetchedFor_.reset();

  std::optional<InspectorSession> shown;
  std::vector<SecretFinding> findings;
  if (table) {
    const auto& detailed = store_.detailed();
    const auto full = detailed.find(*selection_);
    const InspectorSession& session = full != detailed.end() ? full->second : *table;
    InspectorSession masked;
    if (analysis_ != nullptr) {
      std::tie(masked, findings) = analysis_->display(session);
    } else {
      // As the analysis does: only decrypted exchanges are searched.
      if (session.disposition.kind == SessionDisposition::Case::inspected) findings = SecretsDetector::scan(session);
      masked = SecretsDetector::masked(session, findings);
    }
    shown = isRevealed() ? session : std::move(masked);
  }

  const bool loading = table.has_value() && store_.loadingDetail() == selection_;
  const InspectorDetail::Choice choice = InspectorDetail::choose(shown);
  const bool shownChanged = shown != shown_;
  const bool bodyChanged = choice != choice_;
  const bool loadingChanged = loading != loading_;
  shown_ = std::move(shown);
  choice_ = choice;
  loading_ = loading;

  banner_.show(shown_ ? findings : std::vector<SecretFinding>{}, isRevealed());
  if (choice_.body == InspectorDetail::Body::raw) {
    if (shownChanged || loadingChanged || raw_.selected() != shown_->id) raw_.select(*shown_, loading_);
  } else if (raw_.selected()) {
    raw_.clear();
  }
  if (choice_.body == InspectorDetail::Body::sealed) sealed_.show(*shown_, choice_.reason);
  if (choice_.body == InspectorDetail::Body::panes && (shownChanged || loadingChanged || bodyChanged)) {
    requestPane_.show(*shown_, loading_);
    responsePane_.show(*shown_, loading_);
    // The panes keep their tabs from one exchange to the next, but start afresh after another
    // kind of detail was shown in between.
    if (bodyChanged) {
      requestPane_.selectTab(static_cast<int>(RequestPaneTab::headers));
      responsePane_.selectTab(static_cast<int>(ResponsePaneTab::headers));
    }
  }

  if (bodyChanged) Q_EMIT this->bodyChanged();
  if (shownChanged) Q_EMIT shownSessionChanged();
  if (loadingChanged) Q_EMIT this->loadingChanged();
}

}  // namespace corvane
