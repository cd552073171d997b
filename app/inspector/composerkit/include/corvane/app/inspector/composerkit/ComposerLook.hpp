#pragma once
// The Composer's own look: four colours for the light and the dark appearance, the kit tone of a
// method badge and the proposed file name of an export. The QML
// singleton `ComposerLook` of Corvane.Inspector.Composerkit hands the colours of the current appearance to
// the views and re-reads them when the appearance changes, so no view is made again.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <string_view>

#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/ControlStyles.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

enum class ComposerColor { accent, accentFill, amber, purple };
QColor composerColor(ComposerColor color, bool dark);

// The kit tone of a method badge's text, by exact, case-sensitive badge text: White on a selected
// row; otherwise "GET" Accent, "POST" Success, "PUT" Ochre, "GQL" Purple, ...
Tone methodTone(std::string_view badge, bool selected);

// The name with each of / : \ ? % * | " < > turned into a space ("export" for an empty name),
// then `extension` (with its dot).
std::string sanitizedFileName(std::string_view name, std::string_view extension);

class ComposerLookModel : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ComposerLook)
  QML_SINGLETON
  Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
  Q_PROPERTY(QColor accentFillColor READ accentFillColor NOTIFY changed)
  Q_PROPERTY(QColor amberColor READ amberColor NOTIFY changed)
  Q_PROPERTY(QColor purpleColor READ purpleColor NOTIFY changed)
  // A reference no variable defines: brand red on brand red at 12 %.
  Q_PROPERTY(QColor undefinedColor READ undefinedColor NOTIFY changed)
  Q_PROPERTY(QColor undefinedFillColor READ undefinedFillColor NOTIFY changed)

 public:
  explicit ComposerLookModel(Appearance* appearance, QObject* parent = nullptr);

  QColor accentColor() const { return composerColor(ComposerColor::accent, dark()); }
  QColor accentFillColor() const { return composerColor(ComposerColor::accentFill, dark()); }
  QColor amberColor() const { return composerColor(ComposerColor::amber, dark()); }
  QColor purpleColor() const { return composerColor(ComposerColor::purple, dark()); }
  QColor undefinedColor() const;
  QColor undefinedFillColor() const;

  Q_INVOKABLE QString sanitizedFileName(const QString& name, const QString& extension) const;

  static ComposerLookModel* create(QQmlEngine* engine, QJSEngine* script);

 Q_SIGNALS:
  void changed();

 private:
  bool dark() const { return appearance_ && appearance_->values().dark; }
  QPointer<Appearance> appearance_;
};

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
