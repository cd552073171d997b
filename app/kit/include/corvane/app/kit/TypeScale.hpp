#pragma once
// The kit's type scale: the named text sizes every view uses (`font.pixelSize: Fonts.body`), so a
// view never writes a size of its own. The QML singleton `Fonts` of Corvane.Kit.

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QObject>
#include <QString>

namespace corvane {

class TypeScale : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Fonts)
  QML_SINGLETON
  Q_PROPERTY(int micro READ micro CONSTANT)              // chart axis marks
  Q_PROPERTY(int footnote READ footnote CONSTANT)        // tags, key caps, small captions
  Q_PROPERTY(int caption READ caption CONSTANT)          // column headers, secondary lines
  Q_PROPERTY(int body READ body CONSTANT)                // table cells, form fields
  Q_PROPERTY(int callout READ callout CONSTANT)          // row titles, the sidebar
  Q_PROPERTY(int subheadline READ subheadline CONSTANT)  // sheet and column titles
  Q_PROPERTY(int headline READ headline CONSTANT)        // pane headings, empty-state titles
  Q_PROPERTY(int title3 READ title3 CONSTANT)
  Q_PROPERTY(int title2 READ title2 CONSTANT)          // the editor sheet's title
  Q_PROPERTY(int title READ title CONSTANT)            // the prompt's subject
  Q_PROPERTY(int largeTitle READ largeTitle CONSTANT)  // the prompt's program
  Q_PROPERTY(int display READ display CONSTANT)        // section titles, counters
  Q_PROPERTY(int hero READ hero CONSTANT)              // instrument values
  // The family of captured bytes, codes and one-line placeholders (MonospacedCaption).
  Q_PROPERTY(QString monospace READ monospace CONSTANT)
  // The application's own family, for text set beside monospaced text in one control.
  Q_PROPERTY(QString standard READ standard CONSTANT)
  // The desktop's chosen fixed-width family (the Composer's editors).
  Q_PROPERTY(QString systemMonospace READ systemMonospace CONSTANT)
  // Whole fonts in that family, for a text that takes one (`font: Fonts.fixedBody`): the Composer's
  // editors and values at the body and caption sizes, and a method badge's medium weight.
  Q_PROPERTY(QFont fixedBody READ fixedBody CONSTANT)
  Q_PROPERTY(QFont fixedCaption READ fixedCaption CONSTANT)
  Q_PROPERTY(QFont fixedBadge READ fixedBadge CONSTANT)

 public:
  using QObject::QObject;

  static constexpr int micro() { return 9; }
  static constexpr int footnote() { return 10; }
  static constexpr int caption() { return 11; }
  static constexpr int body() { return 12; }
  static constexpr int callout() { return 13; }
  static constexpr int subheadline() { return 14; }
  static constexpr int headline() { return 15; }
  static constexpr int title3() { return 16; }
  static constexpr int title2() { return 17; }
  static constexpr int title() { return 19; }
  static constexpr int largeTitle() { return 20; }
  static constexpr int display() { return 22; }
  static constexpr int hero() { return 25; }
  static QString monospace() { return QStringLiteral("monospace"); }
  static QString standard() { return QGuiApplication::font().family(); }
  static QString systemMonospace() { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }
  static QFont fixedBody() { return fixed(body(), QFont::Normal); }
  static QFont fixedCaption() { return fixed(caption(), QFont::Normal); }
  static QFont fixedBadge() { return fixed(footnote(), QFont::Medium); }
  // The family of a text a model marks as monospaced or not.
  Q_INVOKABLE static QString family(bool monospaced) { return monospaced ? monospace() : standard(); }

 private:
  static QFont fixed(int pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
  }
};

}  // namespace corvane
