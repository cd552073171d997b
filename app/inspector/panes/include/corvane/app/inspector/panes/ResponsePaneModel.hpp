#pragma once
// The response pane's model: one session's response under tabs that depend on its protocol, its
// status chip and duration, or the note shown while there is no response. The stream tabs (frames,
// events, assembled text) are shown by the stream views, which this pane hosts in `streamSlot`.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>

#include "corvane/app/inspector/panes/BodyViewModel.hpp"
#include "corvane/app/inspector/panes/HeaderListModel.hpp"
#include "corvane/app/inspector/panes/PaneTexts.hpp"
#include "corvane/app/inspector/panes/RawViewModel.hpp"
#include "corvane/app/inspector/streams/StreamAssembledViewModel.hpp"
#include "corvane/app/inspector/streams/StreamFrameListViewModel.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

class ResponsePaneModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The session detail makes its panes' models.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
  Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
  // The selected tab's case name ("headers", "body", ...), for the view to pick what it shows.
  Q_PROPERTY(QString tabName READ tabName NOTIFY tabChanged)
  // What the selected tab shows (`ResponsePaneModel.FramesContent`); a stream's events are frames.
  Q_PROPERTY(Content content READ content NOTIFY tabChanged)
  Q_PROPERTY(bool hasResponse READ hasResponse NOTIFY changed)
  Q_PROPERTY(QString chipText READ chipText NOTIFY changed)
  // The kit Tone of InspectorFormat::statusTone.
  Q_PROPERTY(corvane::tones::Tone chipTone READ chipTone NOTIFY changed)
  Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
  Q_PROPERTY(QString missingText READ missingText NOTIFY changed)
  Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
  // The selected tab is one of the stream views' (frames, events, assembled text).
  Q_PROPERTY(bool showsStream READ showsStream NOTIFY tabChanged)
  Q_PROPERTY(corvane::StreamFrameListViewModel* frames READ frames CONSTANT)
  Q_PROPERTY(corvane::StreamAssembledViewModel* assembled READ assembled CONSTANT)
  Q_PROPERTY(corvane::HeaderListModel* headers READ headers CONSTANT)
  Q_PROPERTY(corvane::BodyViewModel* body READ body CONSTANT)
  Q_PROPERTY(corvane::RawViewModel* raw READ raw CONSTANT)

 public:
  enum Content { HeadersContent, BodyContent, RawContent, FramesContent, AssembledContent };
  Q_ENUM(Content)
  static Content contentFor(ResponsePaneTab tab);

  explicit ResponsePaneModel(QObject* parent = nullptr);

  void show(InspectorSession session, bool loading);
  const std::optional<InspectorSession>& session() const { return session_; }
  bool loading() const { return loading_; }

  QString title() const;
  QVariantList tabs() const { return tabs_; }
  int tab() const { return static_cast<int>(tab_); }
  QString tabName() const;
  Content content() const { return contentFor(tab_); }
  bool hasResponse() const { return session_ && session_->response; }
  QString chipText() const { return chip_; }
  Tone chipTone() const { return tone_; }
  QString durationText() const { return duration_; }
  QString missingText() const { return missing_; }
  QString failureText() const { return failure_; }
  bool showsStream() const;
  StreamFrameListViewModel* frames() { return &frames_; }
  StreamAssembledViewModel* assembled() { return &assembled_; }
  HeaderListModel* headers() { return &headers_; }
  BodyViewModel* body() { return &body_; }
  RawViewModel* raw() { return &raw_; }

  Q_INVOKABLE void selectTab(int tab);

 Q_SIGNALS:
  void changed();
  // The tab list changed (a count grew, another protocol): not on every newer copy of the session.
  void tabsChanged();
  void tabChanged();

 private:
  void setTab(ResponsePaneTab tab);
  void showTab();

  std::optional<InspectorSession> session_;
  bool loading_ = false;
  QVariantList tabs_;
  ResponsePaneTab tab_ = ResponsePaneTab::headers;
  QString chip_;
  Tone tone_ = Tone::Secondary;
  QString duration_;
  QString missing_;
  QString failure_;
  HeaderListModel headers_;
  BodyViewModel body_;
  RawViewModel raw_;
  StreamFrameListViewModel frames_;
  StreamAssembledViewModel assembled_;
};

}  // namespace corvane
