#pragma once
// The Composer's own look: the kit tone of a method badge and the proposed file name of an export.
// Its colours are kit tones (Tone::ComposerAccent, Tone::ComposerAccentFill, Tone::Ochre,
// Tone::Purple, Tone::Red, Tone::RedFill), which the kit's palette gives for the current
// appearance, so no Composer view names a colour.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <string>
#include <string_view>

#include "corvane/app/kit/Tone.hpp"

namespace corvane {

// The kit tone of a method badge's text, by exact, case-sensitive badge text: White on a selected
// row; otherwise "GET" Accent, "POST" Success, "PUT" Ochre, "GQL" Purple, ...
Tone methodTone(std::string_view badge, bool selected);

// The name with each of / : \ ? % * | " < > turned into a space ("export" for an empty name),
// then `extension` (with its dot).
std::string sanitizedFileName(std::string_view name, std::string_view extension);

// The tone of a method badge: `MethodBadgeLook { badge: "GET"; selected: false }` gives `tone`,
// which the kit draws in the current appearance.
class MethodBadgeLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString badge MEMBER badge_ WRITE setBadge NOTIFY changed)
  Q_PROPERTY(bool selected MEMBER selected_ WRITE setSelected NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone tone READ tone NOTIFY changed)

 public:
  using QObject::QObject;
  void setBadge(const QString& value);
  void setSelected(bool value);
  Tone tone() const { return methodTone(badge_.toStdString(), selected_); }

 Q_SIGNALS:
  void changed();

 private:
  QString badge_;
  bool selected_ = false;
};

}  // namespace corvane
