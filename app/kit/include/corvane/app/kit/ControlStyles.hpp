#pragma once
// The looks of ControlLooks.hpp as QML objects that the kit's controls hold: inputs are the
// control's state, outputs its colours and metrics, recomputed when an input or the engine's
// appearance changes (`SegmentStyle { chosen: ...; tint: ... }` then `color: style.fill`).

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

#include "corvane/app/kit/Appearance.hpp"
#include "corvane/app/kit/ControlLooks.hpp"
#include "corvane/app/kit/PlateLooks.hpp"
#include "corvane/app/kit/StatusTexts.hpp"

namespace corvane {

// Follows the appearance of the engine that made it, from when its component is complete.
class AppearanceFollower : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
 public:
  using QObject::QObject;
  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();

 protected:
  AppearanceValues appearance() const { return appearance_ ? appearance_->values() : AppearanceValues{}; }
  // Sets `field` and signals when it really changed.
  template <class T>
  void update(T& field, const T& value) {
    if (field == value) return;
    field = value;
    Q_EMIT changed();
  }
  virtual void recompute() = 0;

 private:
  QPointer<Appearance> appearance_;
};

class SegmentStyle : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool chosen MEMBER chosen_ WRITE setChosen NOTIFY changed)
  Q_PROPERTY(bool tinted MEMBER tinted_ WRITE setTinted NOTIFY changed)
  Q_PROPERTY(bool large MEMBER large_ WRITE setLarge NOTIFY changed)
  Q_PROPERTY(QColor tint MEMBER tint_ WRITE setTint NOTIFY changed)
  Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
  Q_PROPERTY(QColor fill READ fill NOTIFY changed)
  Q_PROPERTY(QColor underline READ underline NOTIFY changed)
  Q_PROPERTY(double fontSize READ fontSize NOTIFY changed)
  Q_PROPERTY(double paddingHorizontal READ paddingHorizontal NOTIFY changed)
  Q_PROPERTY(double paddingVertical READ paddingVertical NOTIFY changed)
  Q_PROPERTY(double minimumWidth READ minimumWidth NOTIFY changed)

 public:
  explicit SegmentStyle(QObject* parent = nullptr);
  void setChosen(bool value);
  void setTinted(bool value);
  void setLarge(bool value);
  void setTint(const QColor& value);
  QColor textColor() const { return look_.text; }
  QColor fill() const { return look_.fill; }
  QColor underline() const { return look_.underline; }
  double fontSize() const { return metrics_.fontSize; }
  double paddingHorizontal() const { return metrics_.paddingHorizontal; }
  double paddingVertical() const { return metrics_.paddingVertical; }
  double minimumWidth() const { return metrics_.minimumWidth; }

 protected:
  void recompute() override;

 private:
  bool chosen_ = false;
  bool tinted_ = false;
  bool large_ = false;
  QColor tint_;
  SegmentLook look_;
  SegmentMetrics metrics_ = segmentMetrics(false);
};

// The common part of the square and the wide button styles: pressed and enabled in, the look out.
class ButtonStyle : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A button style is a SquareButtonStyle or a WideButtonStyle.")
  Q_PROPERTY(bool pressed MEMBER pressed_ WRITE setPressed NOTIFY changed)
  Q_PROPERTY(bool enabled MEMBER enabled_ WRITE setEnabled NOTIFY changed)
  Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
  Q_PROPERTY(QColor fill READ fill NOTIFY changed)
  Q_PROPERTY(QColor border READ border NOTIFY changed)
  // The outline of a key cap written on the button: its text's ink at 60 %.
  Q_PROPERTY(QColor keyCapOutline READ keyCapOutline NOTIFY changed)
  Q_PROPERTY(bool medium READ medium NOTIFY changed)
  Q_PROPERTY(double paddingHorizontal READ paddingHorizontal NOTIFY changed)
  Q_PROPERTY(double paddingVertical READ paddingVertical NOTIFY changed)
  Q_PROPERTY(double opacity READ opacity NOTIFY changed)
  Q_PROPERTY(double fontSize READ fontSize CONSTANT)

 public:
  using AppearanceFollower::AppearanceFollower;
  void setPressed(bool value);
  void setEnabled(bool value);
  QColor textColor() const { return look_.text; }
  QColor fill() const { return look_.fill; }
  QColor border() const { return look_.border; }
  QColor keyCapOutline() const {
    QColor ink = look_.text;
    ink.setAlphaF(0.6f);
    return ink;
  }
  bool medium() const { return look_.medium; }
  double paddingHorizontal() const { return look_.paddingHorizontal; }
  double paddingVertical() const { return look_.paddingVertical; }
  double opacity() const { return look_.opacity; }
  virtual double fontSize() const = 0;

 protected:
  void recompute() override;
  virtual SquareButtonLook look(bool pressed, bool enabled, const AppearanceValues& appearance) const = 0;

 private:
  bool pressed_ = false;
  bool enabled_ = true;
  SquareButtonLook look_{};
};

class SquareButtonStyle : public ButtonStyle {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Kind kind MEMBER kind_ WRITE setKind NOTIFY changed)

 public:
  enum Kind { Normal, Primary, Destructive, Link, Amber };
  Q_ENUM(Kind)

  explicit SquareButtonStyle(QObject* parent = nullptr);
  void setKind(Kind value);
  double fontSize() const override { return squareControlFontSize; }

 protected:
  SquareButtonLook look(bool pressed, bool enabled, const AppearanceValues& appearance) const override;

 private:
  Kind kind_ = Normal;
};

class WideButtonStyle : public ButtonStyle {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Kind kind MEMBER kind_ WRITE setKind NOTIFY changed)

 public:
  enum Kind { Normal, Primary, Destructive };
  Q_ENUM(Kind)

  explicit WideButtonStyle(QObject* parent = nullptr);
  void setKind(Kind value);
  double fontSize() const override { return wideButtonFontSize; }

 protected:
  SquareButtonLook look(bool pressed, bool enabled, const AppearanceValues& appearance) const override;

 private:
  Kind kind_ = Normal;
};

class SquareMenuStyle : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor tint MEMBER tint_ WRITE setTint NOTIFY changed)
  Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
  Q_PROPERTY(QColor fill READ fill NOTIFY changed)
  Q_PROPERTY(QColor border READ border NOTIFY changed)
  Q_PROPERTY(double paddingHorizontal READ paddingHorizontal NOTIFY changed)
  Q_PROPERTY(double paddingVertical READ paddingVertical NOTIFY changed)
  Q_PROPERTY(double fontSize READ fontSize CONSTANT)

 public:
  explicit SquareMenuStyle(QObject* parent = nullptr);
  void setTint(const QColor& value);
  QColor textColor() const { return look_.text; }
  QColor fill() const { return look_.fill; }
  QColor border() const { return look_.border; }
  double paddingHorizontal() const { return look_.paddingHorizontal; }
  double paddingVertical() const { return look_.paddingVertical; }
  double fontSize() const { return squareControlFontSize; }

 protected:
  void recompute() override;

 private:
  QColor tint_;
  SquareMenuLook look_{};
};

// A key cap's and an outcome box's colours: `tint` (key cap) and `edge` (outcome box) are clear
// when not given.
class OutlineStyle : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor tint MEMBER tint_ WRITE setTint NOTIFY changed)
  Q_PROPERTY(QColor keyCapText READ keyCapText NOTIFY changed)
  Q_PROPERTY(QColor keyCapBorder READ keyCapBorder NOTIFY changed)
  Q_PROPERTY(QColor outcomeBorder READ outcomeBorder NOTIFY changed)

 public:
  explicit OutlineStyle(QObject* parent = nullptr);
  void setTint(const QColor& value);
  QColor keyCapText() const { return keyCap_.text; }
  QColor keyCapBorder() const { return keyCap_.border; }
  QColor outcomeBorder() const { return outcome_; }

 protected:
  void recompute() override;

 private:
  QColor tint_ = Qt::transparent;
  OutlinedLabelLook keyCap_;
  QColor outcome_;
};

// Texts the kit's controls compute: the QML singleton `KitTexts`.
class KitTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE QString capLabel(const QString& text) const { return capLabelText(text); }
  // The advice for a failed activation's code; empty when there is none.
  Q_INVOKABLE QString systemExtensionAdvice(int code) const { return unitErrorAdvice(code).value_or(QString()); }
  Q_INVOKABLE QString setupProgress(int stepsDone) const { return setupProgressText(stepsDone); }
  Q_INVOKABLE QString downloadProgress(double received, double expected) const {
    return downloadProgressText(bytes(received), bytes(expected));
  }
  Q_INVOKABLE QString shortDuration(double seconds) const { return shortDurationText(seconds); }
  Q_INVOKABLE QString longDuration(double seconds) const { return longDurationText(seconds); }
  Q_INVOKABLE QString reask(bool blocks, double seconds) const { return reaskSentence(blocks, seconds); }
  Q_INVOKABLE QString percent(double fraction) const { return percentText(fraction); }
  Q_INVOKABLE QString keyCap(const QString& text) const { return keyCapText(text); }
  Q_INVOKABLE QString letterTile(const QString& name) const { return letterTileText(name); }
  Q_INVOKABLE QString plateCaption(const QString& text) const { return plateCaptionText(text); }
  Q_INVOKABLE QString clearSearchLabel() const { return QStringLiteral("Clear search"); }
  Q_INVOKABLE QString counterCellHint() const { return QStringLiteral("Filters the list"); }
  Q_INVOKABLE QString pulseChartLabel() const { return QStringLiteral("Connections per minute, last hour"); }
  Q_INVOKABLE QString sparklineLabel() const { return QStringLiteral("Activity, last hour"); }
  Q_INVOKABLE QString verdictChipSwitchLabel() const { return QStringLiteral("Change action"); }

 private:
  // QML numbers are doubles; byte counts below zero or not numbers read as 0.
  static std::uint64_t bytes(double value) { return value > 0 ? static_cast<std::uint64_t>(value) : 0; }
};

}  // namespace corvane
