#include "corvane/app/inspector/streams/StreamAssembledViewModel.hpp"

namespace corvane {

namespace {

QString qt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

StreamAssembledViewModel::StreamAssembledViewModel(QObject* parent) : QObject(parent) {}

void StreamAssembledViewModel::show(const InspectorSession& session, bool loading) {
  if (!session.frames) {
    assembly_ = {};
    set(loading ? spinner : message, {}, {}, false, {}, false);
    return;
  }
  assembly_ = assembledAIStream(*session.frames);
  const bool empty = assembly_.text.empty();
  set(joined, qt(streamAssembledTitle(assembly_)), qt(streamAssembledDroppedText(session).value_or(std::string())),
      session.phase == SessionPhase::open, empty ? QStringLiteral("No text yet.") : qt(assembly_.text), empty);
}

void StreamAssembledViewModel::clear() {
  assembly_ = {};
  set(message, {}, {}, false, {}, false);
}

void StreamAssembledViewModel::set(int content, QString title, QString dropped, bool streaming, QString text,
                                   bool placeholder) {
  if (content == content_ && title == title_ && dropped == dropped_ && streaming == streaming_ && text == text_ &&
      placeholder == placeholder_) {
    return;
  }
  content_ = content;
  title_ = std::move(title);
  dropped_ = std::move(dropped);
  streaming_ = streaming;
  text_ = std::move(text);
  placeholder_ = placeholder;
  Q_EMIT changed();
}

}  // namespace corvane
