#pragma once
// A stream as one readable text: an AI model's text deltas joined, else the event data one per
// line, with a header naming what was recognised, the frames dropped before it and whether the
// stream still runs. Recomputed from each copy of the session the host passes. Main thread.

#include <QObject>
#include <QString>
#include <optional>

#include "corvane/app/inspector/streams/StreamTexts.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class StreamAssembledViewModel : public QObject {
  Q_OBJECT
  // 0 a spinner, 1 the text `loadingText`, 2 the joined text under its header.
  Q_PROPERTY(int content READ content NOTIFY changed)
  Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString droppedText READ droppedText NOTIFY changed)
  Q_PROPERTY(bool streaming READ streaming NOTIFY changed)
  Q_PROPERTY(QString streamingText READ streamingText CONSTANT)
  // The joined text, or "No text yet." (then `placeholder`) when it is empty.
  Q_PROPERTY(QString text READ text NOTIFY changed)
  Q_PROPERTY(bool placeholder READ placeholder NOTIFY changed)

  // A placeholder reads quieter than the assembled text.
  Q_PROPERTY(corvane::tones::Tone textTone READ textTone NOTIFY changed)
 public:
  enum Content { spinner = 0, message = 1, joined = 2 };

  explicit StreamAssembledViewModel(QObject* parent = nullptr);

  void show(const InspectorSession& session, bool loading);
  void clear();

  const AssembledAIStream& assembly() const { return assembly_; }
  int content() const { return content_; }
  QString loadingText() const { return QStringLiteral("Frames are loading."); }
  QString title() const { return title_; }
  QString droppedText() const { return dropped_; }
  bool streaming() const { return streaming_; }
  QString streamingText() const { return QStringLiteral("streaming"); }
  QString text() const { return text_; }
  bool placeholder() const { return placeholder_; }
  Tone textTone() const { return placeholder() ? Tone::Secondary : Tone::Primary; }

 Q_SIGNALS:
  void changed();

 private:
  void set(int content, QString title, QString dropped, bool streaming, QString text, bool placeholder);

  AssembledAIStream assembly_;
  int content_ = message;
  QString title_;
  QString dropped_;
  bool streaming_ = false;
  QString text_;
  bool placeholder_ = false;
};

}  // namespace corvane
