#pragma once
// The Composer's own look: four colours for the light and the dark appearance, two monospaced
// fonts, the colour role of a method badge and the proposed file name of an export. The QML
// singleton `ComposerLook` of Corvane.Inspector.Composerkit hands the colours of the current appearance to
// the views and re-reads them when the appearance changes, so no view is made again.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <string_view>

#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/ControlStyles.hpp"

namespace corvane {

enum class ComposerColor { accent, accentFill, amber, purple };
QColor composerColor(ComposerColor color, bool dark);

// The roles of a method badge's text, by exact, case-sensitive badge text. Amber and Purple are
// the Composer's own colours, which the kit's tones do not have; the view gets the colour from
// MethodBadgeLook, never the role.
enum class MethodTone { Accent, Green, Amber, Red, Purple, Secondary, White };

// White on a selected row; otherwise by the badge text ("GET" accent, "POST" green, ...).
MethodTone methodTone(std::string_view badge, bool selected);

// The name with each of / : \ ? % * | " < > turned into a space ("export" for an empty name),
// then `extension` (with its dot).
std::string sanitizedFileName(std::string_view name, std::string_view extension);

// The system's fixed-width font at 12 and 11 pixels.
QFont composerMonoFont();
QFont composerMonoSmallFont();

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
  Q_PROPERTY(QFont monoFont READ monoFont CONSTANT)
  Q_PROPERTY(QFont monoSmallFont READ monoSmallFont CONSTANT)
  // The badge's own font: the fixed-width font at 10 pixels, medium weight.
  Q_PROPERTY(QFont badgeFont READ badgeFont CONSTANT)

 public:
  explicit ComposerLookModel(Appearance* appearance, QObject* parent = nullptr);

  QColor accentColor() const { return composerColor(ComposerColor::accent, dark()); }
  QColor accentFillColor() const { return composerColor(ComposerColor::accentFill, dark()); }
  QColor amberColor() const { return composerColor(ComposerColor::amber, dark()); }
  QColor purpleColor() const { return composerColor(ComposerColor::purple, dark()); }
  QColor undefinedColor() const;
  QColor undefinedFillColor() const;
  static QColor methodColor(MethodTone tone, const AppearanceValues& appearance);
  QFont monoFont() const { return composerMonoFont(); }
  QFont monoSmallFont() const { return composerMonoSmallFont(); }
  QFont badgeFont() const;

  Q_INVOKABLE QString sanitizedFileName(const QString& name, const QString& extension) const;

  static ComposerLookModel* create(QQmlEngine* engine, QJSEngine* script);

 Q_SIGNALS:
  void changed();

 private:
  bool dark() const { return appearance_ && appearance_->values().dark; }
  QPointer<Appearance> appearance_;
};

// The ink of a method badge in the current appearance: `MethodBadgeLook { badge: "GET"; selected:
// false }` gives `ink`.
class MethodBadgeLook : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString badge MEMBER badge_ WRITE setBadge NOTIFY changed)
  Q_PROPERTY(bool selected MEMBER selected_ WRITE setSelected NOTIFY changed)
  Q_PROPERTY(QColor ink READ ink NOTIFY changed)

 public:
  explicit MethodBadgeLook(QObject* parent = nullptr);
  void setBadge(const QString& value);
  void setSelected(bool value);
  QColor ink() const { return ink_; }

 protected:
  void recompute() override;

 private:
  QString badge_;
  bool selected_ = false;
  QColor ink_;
};

}  // namespace corvane
