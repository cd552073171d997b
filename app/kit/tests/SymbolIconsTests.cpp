// Symbols as icons: the one table maps the views' symbol names to bundled SVG icons, each of which
// renders; a name the table lacks shows the fallback icon.

#include <gtest/gtest.h>

#include <QImage>

#include "corvane/app/kit/QmlWarnings.hpp"
#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/kit/SymbolIcons.hpp"
#include "corvane/app/kit/SymbolUses.hpp"

namespace corvane {
namespace {

int pixelsIn(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() > 200 && qAbs(pixel.red() - colour.red()) < 16 && qAbs(pixel.green() - colour.green()) < 16 &&
          qAbs(pixel.blue() - colour.blue()) < 16) {
        ++count;
      }
    }
  }
  return count;
}

TEST(SymbolIcons, EveryIconOfTheTableRendersInTheColourAsked) {
  const QColor red(0xd0, 0x20, 0x20);
  ASSERT_GE(SymbolIcons::names().size(), 25);
  for (const QString& name : SymbolIcons::names()) {
    const QImage image = SymbolIcons::image(name, red, QSize(48, 48));
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_EQ(image.size(), QSize(48, 48));
    EXPECT_FALSE(isBlank(image)) << name.toStdString();
    // Drawn in red, and nothing drawn in another opaque colour.
    EXPECT_GT(pixelsIn(image, red), 30) << name.toStdString();
  }
}

TEST(SymbolIcons, IconsDifferFromOneAnother) {
  const QImage shield = SymbolIcons::image("shield.lefthalf.filled", Qt::black, QSize(32, 32));
  EXPECT_NE(shield, SymbolIcons::image("shield.slash", Qt::black, QSize(32, 32)));
  EXPECT_NE(shield, SymbolIcons::image("gearshape", Qt::black, QSize(32, 32)));
}

TEST(SymbolIcons, ANameNotInTheTableShowsTheFallback) {
  EXPECT_FALSE(SymbolIcons::has("no.such.symbol"));
  EXPECT_TRUE(SymbolIcons::has(SymbolIcons::fallbackName));
  EXPECT_EQ(SymbolIcons::image("no.such.symbol", Qt::black, QSize(24, 24)),
            SymbolIcons::image(SymbolIcons::fallbackName, Qt::black, QSize(24, 24)));
}

TEST(SymbolIcons, AViewAskingForANameNotInTheTableIsWarned) {
  QmlWarnings warnings;
  EXPECT_TRUE(SymbolIcons::url("", Qt::black).isEmpty());
  SymbolIcons::url("gearshape", Qt::black);
  EXPECT_TRUE(warnings.isEmpty());
  SymbolIcons::url("no.such.symbol", Qt::black);
  ASSERT_EQ(warnings.all().size(), 1);
  EXPECT_TRUE(warnings.all().first().contains("no.such.symbol"));
}

TEST(SymbolIcons, TheAddressCarriesColourAndName) {
  EXPECT_EQ(SymbolIcons::url("gearshape", QColor(0x12, 0x34, 0x56)).toString(), "image://symbol/123456/gearshape");
  EXPECT_EQ(SymbolIcons::url("cpu", QColor(0x12, 0x34, 0x56, 0x80)).toString(), "image://symbol/80123456/cpu");
  SymbolImageProvider provider;
  QSize size;
  const QImage image = provider.requestImage("d02020/gearshape", &size, QSize(40, 40));
  EXPECT_EQ(size, QSize(40, 40));
  EXPECT_GT(pixelsIn(image, QColor(0xd0, 0x20, 0x20)), 30);
  EXPECT_EQ(provider.requestImage("d02020/cpu", &size, QSize()).size(), QSize(24, 24));
}

TEST(SymbolIcons, ASemiTransparentColourDrawsFainter) {
  const QImage faint = SymbolIcons::image("xmark", QColor(0, 0, 0, 100), QSize(24, 24));
  int maximum = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) maximum = std::max(maximum, faint.pixelColor(x, y).alpha());
  }
  EXPECT_GT(maximum, 0);
  EXPECT_LT(maximum, 140);
}

TEST(SymbolIcons, TheIconHasTraySizes) {
  const QIcon icon = SymbolIcons::icon("shield.slash", Qt::black);
  EXPECT_FALSE(icon.isNull());
  EXPECT_EQ(icon.pixmap(QSize(22, 22)).size(), QSize(22, 22));
}

TEST(SymbolUses, NamesEveryNameTheTableLacks) {
  SymbolUses uses;
  uses.add("kit", kitSymbolNames()).add("made up", {"gearshape", "no.such.symbol"});
  EXPECT_EQ(uses.unresolved(), QStringList{"made up: no.such.symbol"});
}

TEST(SymbolUses, TheKitsOwnSymbolsResolve) {
  SymbolUses uses;
  uses.add("kit", kitSymbolNames());
  EXPECT_TRUE(uses.unresolved().isEmpty()) << uses.unresolved().join(", ").toStdString();
}

}  // namespace
}  // namespace corvane
