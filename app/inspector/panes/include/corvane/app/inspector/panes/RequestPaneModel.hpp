#pragma once
// The request pane's model: one session's request under five tabs (headers, body, query, timing,
// raw), its full URL, "Copy as cURL" and "Open in Composer". The body and raw tabs are laid out only while shown, so
// a large body costs nothing on the other tabs.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <optional>

#include "corvane/app/inspector/panes/BodyViewModel.hpp"
#include "corvane/app/inspector/panes/HeaderListModel.hpp"
#include "corvane/app/inspector/panes/PaneLater.hpp"
#include "corvane/app/inspector/panes/PaneTexts.hpp"
#include "corvane/app/inspector/panes/RawViewModel.hpp"
#include "corvane/app/inspector/panes/TimingViewModel.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class RequestPaneModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The session detail makes its panes' models.")
  Q_PROPERTY(QString title READ title CONSTANT)
  // {tab, title} per tab, in order.
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
  Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
  // The selected tab's case name ("headers", "body", ...), for the view to pick what it shows.
  Q_PROPERTY(QString tabName READ tabName NOTIFY tabChanged)
  // What the selected tab shows (`RequestPaneModel.QueryContent`).
  Q_PROPERTY(Content content READ content NOTIFY tabChanged)
  Q_PROPERTY(bool hasRequest READ hasRequest NOTIFY changed)
  Q_PROPERTY(QString urlText READ urlText NOTIFY changed)
  Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY copiedChanged)
  Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
  // "Open in Composer": shown where the pane was given a way into the Composer.
  Q_PROPERTY(bool showsOpen READ showsOpen NOTIFY openerChanged)
  Q_PROPERTY(bool canOpen READ canOpen NOTIFY changed)
  Q_PROPERTY(QString openTitle READ openTitle CONSTANT)
  Q_PROPERTY(QString openHelp READ openHelp CONSTANT)
  Q_PROPERTY(corvane::HeaderListModel* headers READ headers CONSTANT)
  Q_PROPERTY(corvane::HeaderListModel* query READ query CONSTANT)
  Q_PROPERTY(corvane::BodyViewModel* body READ body CONSTANT)
  Q_PROPERTY(corvane::TimingViewModel* timing READ timing CONSTANT)
  Q_PROPERTY(corvane::RawViewModel* raw READ raw CONSTANT)

 public:
  enum Content { HeadersContent, BodyContent, QueryContent, TimingContent, RawContent };
  Q_ENUM(Content)
  static Content contentFor(RequestPaneTab tab);

  // A single-shot timer; tests give their own.
  using Later = PaneLater;
  // Hands the shown session (masked as the detail shows it) to the Composer.
  using Opener = std::function<void(const InspectorSession&)>;

  explicit RequestPaneModel(QObject* parent = nullptr);
  RequestPaneModel(Later later, QObject* parent = nullptr);

  void show(InspectorSession session, bool loading);
  const std::optional<InspectorSession>& session() const { return session_; }

  QString title() const;
  QVariantList tabs() const { return tabs_; }
  int tab() const { return static_cast<int>(tab_); }
  QString tabName() const;
  Content content() const { return contentFor(tab_); }
  bool hasRequest() const { return session_ && session_->request; }
  QString urlText() const { return url_; }
  QString copyTitle() const;
  bool copied() const { return copied_.shown(); }
  HeaderListModel* headers() { return &headers_; }
  HeaderListModel* query() { return &query_; }
  BodyViewModel* body() { return &body_; }
  TimingViewModel* timing() { return &timing_; }
  RawViewModel* raw() { return &raw_; }

  void setOpener(Opener opener);
  bool showsOpen() const { return static_cast<bool>(opener_); }
  bool canOpen() const { return hasRequest() && opener_; }
  QString openTitle() const { return QStringLiteral("Open in Composer"); }
  QString openHelp() const {
    return QStringLiteral("Edit and send this request again from the Composer, then compare with the capture");
  }

  Q_INVOKABLE void selectTab(int tab);
  // The request as a curl command on the clipboard; the button reads "Copied" for 1.5 s.
  Q_INVOKABLE void copyCurl();
  // Nothing without a request or a way into the Composer.
  Q_INVOKABLE void openInComposer();

 Q_SIGNALS:
  void changed();
  // The tab list changed (a count grew, another protocol): not on every newer copy of the session.
  void tabsChanged();
  void tabChanged();
  void copiedChanged();
  void openerChanged();

 private:
  void showTab();

  Later later_;
  Opener opener_;
  std::optional<InspectorSession> session_;
  bool loading_ = false;
  QVariantList tabs_;
  RequestPaneTab tab_ = RequestPaneTab::headers;
  CopiedWord copied_{[this] { Q_EMIT copiedChanged(); }};
  QString url_;
  HeaderListModel headers_;
  HeaderListModel query_;
  BodyViewModel body_;
  TimingViewModel timing_;
  RawViewModel raw_;
};

}  // namespace corvane
