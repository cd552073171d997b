#include "corvane/app/inspector/panes/ResponsePaneModel.hpp"

#include "PaneTabList.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ResponsePaneModel::ResponsePaneModel(QObject* parent)
    : QObject(parent), tabs_(paneTabList(responsePaneTabs(InspectorSession{}))) {}

void ResponsePaneModel::show(InspectorSession session, bool loading) {
  ResponsePaneTab tab = tab_;
  if (session_) {
    // The two corrections, on a change and never when the pane first shows a session.
    if (session_->id != session.id) {
      tab = responseTabForOtherSession(session, tab);
    } else {
      tab = responseTabAfterProtocolChange(session_->proto, session.proto, tab);
    }
  }
  loading_ = loading;
  session_ = std::move(session);
  const InspectorSession& shown = *session_;
  chip_ = qt(responseChipText(shown));
  tone_ = InspectorFormat::statusTone(shown);
  duration_ = shown.timing.completed ? qt(InspectorFormat::duration(shown.timing.completed)) : QString();
  missing_ = qt(responseMissingText(shown));
  failure_ = shown.failure ? qt(*shown.failure) : QString();
  if (shown.response) {
    headers_.show(shown.response->headers, responseFirstLine(shown, *shown.response), "No headers.");
  } else {
    headers_.show({}, std::nullopt, "No headers.");
  }
  if (tab != tab_) {
    tab_ = tab;
    Q_EMIT tabChanged();
  }
  QVariantList tabs = paneTabList(responsePaneTabs(shown));
  if (tabs != tabs_) {
    tabs_ = std::move(tabs);
    Q_EMIT tabsChanged();
  }
  showTab();
  Q_EMIT changed();
}

void ResponsePaneModel::showTab() {
  if (!session_ || !session_->response) return;
  const HTTPResponseRecord& response = *session_->response;
  switch (tab_) {
    case ResponsePaneTab::body:
      body_.show(response.body, paneContentType(response.headers, response.body), response.headers, loading_);
      break;
    case ResponsePaneTab::raw:
      raw_.show(InspectorFormat::rawResponseText(response, responseHTTPVersion(*session_)),
                loading_ && !bodyArrived(response.body));
      break;
    case ResponsePaneTab::stream:
    case ResponsePaneTab::frames: frames_.show(*session_, loading_); break;
    case ResponsePaneTab::assembled: assembled_.show(*session_, loading_); break;
    default: break;
  }
}

QString ResponsePaneModel::title() const { return QStringLiteral("Response"); }

ResponsePaneModel::Content ResponsePaneModel::contentFor(ResponsePaneTab tab) {
  switch (tab) {
    case ResponsePaneTab::headers: return HeadersContent;
    case ResponsePaneTab::body: return BodyContent;
    case ResponsePaneTab::raw: return RawContent;
    case ResponsePaneTab::stream:
    case ResponsePaneTab::frames: return FramesContent;
    case ResponsePaneTab::assembled: return AssembledContent;
  }
  return HeadersContent;
}

QString ResponsePaneModel::tabName() const {
  return QString::fromUtf8(text(tab_).data(), static_cast<qsizetype>(text(tab_).size()));
}

bool ResponsePaneModel::showsStream() const {
  return tab_ == ResponsePaneTab::stream || tab_ == ResponsePaneTab::frames || tab_ == ResponsePaneTab::assembled;
}

void ResponsePaneModel::selectTab(int tab) {
  if (tab < static_cast<int>(ResponsePaneTab::headers) || tab > static_cast<int>(ResponsePaneTab::frames)) return;
  setTab(static_cast<ResponsePaneTab>(tab));
}

void ResponsePaneModel::setTab(ResponsePaneTab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  showTab();
  Q_EMIT tabChanged();
}

}  // namespace corvane
