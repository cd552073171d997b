#include "corvane/app/inspector/panes/RequestPaneModel.hpp"

#include <QVariantMap>

#include "PaneTabList.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/data/SessionRecordQueries.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QVariantList paneTabList(const std::vector<PaneTab>& tabs) {
  QVariantList list;
  for (const PaneTab& tab : tabs) {
    list.append(QVariantMap{{QStringLiteral("tab"), tab.tab}, {QStringLiteral("title"), qt(tab.title)}});
  }
  return list;
}

RequestPaneModel::RequestPaneModel(QObject* parent) : RequestPaneModel(timerLater(this), parent) {}

RequestPaneModel::RequestPaneModel(Later later, QObject* parent)
    : QObject(parent), later_(std::move(later)), tabs_(paneTabList(requestPaneTabs(InspectorSession{}))) {}

void RequestPaneModel::show(InspectorSession session, bool loading) {
  loading_ = loading;
  session_ = std::move(session);
  const InspectorSession& shown = *session_;
  url_ = shown.request ? qt(originText(shown, *shown.request)) : QString();
  if (shown.request) {
    headers_.show(shown.request->headers, requestFirstLine(*shown.request), "No headers.");
    query_.show(queryItems(*shown.request), std::nullopt, "No query parameters.");
    timing_.show(shown);
  } else {
    headers_.show({}, std::nullopt, "No headers.");
    query_.show({}, std::nullopt, "No query parameters.");
  }
  QVariantList tabs = paneTabList(requestPaneTabs(shown));
  if (tabs != tabs_) {
    tabs_ = std::move(tabs);
    Q_EMIT tabsChanged();
  }
  showTab();
  Q_EMIT changed();
}

void RequestPaneModel::showTab() {
  if (!session_ || !session_->request) return;
  const HTTPRequestRecord& request = *session_->request;
  // The body and the raw text are laid out only while their tab is shown.
  switch (tab_) {
    case RequestPaneTab::body:
      body_.show(request.body, paneContentType(request.headers, request.body), request.headers, loading_);
      break;
    case RequestPaneTab::raw:
      raw_.show(InspectorFormat::rawRequestText(request), loading_ && !bodyArrived(request.body));
      break;
    default: break;
  }
}

QString RequestPaneModel::title() const { return QStringLiteral("Request"); }

RequestPaneModel::Content RequestPaneModel::contentFor(RequestPaneTab tab) {
  switch (tab) {
    case RequestPaneTab::headers: return HeadersContent;
    case RequestPaneTab::body: return BodyContent;
    case RequestPaneTab::query: return QueryContent;
    case RequestPaneTab::timing: return TimingContent;
    case RequestPaneTab::raw: return RawContent;
  }
  return HeadersContent;
}

QString RequestPaneModel::tabName() const {
  return QString::fromUtf8(text(tab_).data(), static_cast<qsizetype>(text(tab_).size()));
}

QString RequestPaneModel::copyTitle() const {
  return copied_.shown() ? QStringLiteral("Copied") : QStringLiteral("Copy as cURL");
}

void RequestPaneModel::selectTab(int tab) {
  if (tab < static_cast<int>(RequestPaneTab::headers) || tab > static_cast<int>(RequestPaneTab::raw)) return;
  if (tab == static_cast<int>(tab_)) return;
  tab_ = static_cast<RequestPaneTab>(tab);
  showTab();
  Q_EMIT tabChanged();
}

void RequestPaneModel::setOpener(Opener opener) {
  const bool had = showsOpen();
  opener_ = std::move(opener);
  if (had != showsOpen()) {
    Q_EMIT openerChanged();
    Q_EMIT changed();
  }
}

void RequestPaneModel::openInComposer() {
  if (!canOpen()) return;
  // The opener may switch the window away from this pane: it gets its own copy.
  const InspectorSession session = *session_;
  const Opener opener = opener_;
  opener(session);
}

void RequestPaneModel::copyCurl() {
  if (!session_) return;
  const std::optional<std::string> command = InspectorFormat::curlCommand(*session_);
  if (!command) return;
  copied_.copy(later_, qt(*command), true);
}

}  // namespace corvane
