// The kit items that turn a model's tone into a colour: a tone typed as the kit's Tone in C++
// reaches them as its role (Tone's values are one byte wide, QML's numbers are not), each item
// draws the palette's colour of that role, and a change of the model's tone or of the appearance
// repaints them.

#include <gtest/gtest.h>

#include <QColor>
#include <QObject>

#include "ViewHarness.hpp"
#include "corvane/app/kit/Palette.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

// A view model's typed tones, as the areas' models hand them.
class ToneSource : public QObject {
  Q_OBJECT
  Q_PROPERTY(corvane::tones::Tone ink READ ink NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone fill READ fill NOTIFY changed)

 public:
  Tone ink() const { return ink_; }
  Tone fill() const { return fill_; }
  void set(Tone ink, Tone fill) {
    ink_ = ink;
    fill_ = fill;
    Q_EMIT changed();
  }

 Q_SIGNALS:
  void changed();

 private:
  Tone ink_ = Tone::Red;
  Tone fill_ = Tone::AmberTint;
};

constexpr const char* toneItems =
    "import QtQuick\nimport Corvane.Kit\nItem {\n required property QtObject model\n"
    " width: 300; height: 200\n"
    " ToneText { objectName: 'text'; text: 'Blocked'; tone: model.ink }\n"
    " ToneSymbol { objectName: 'symbol'; y: 20; name: 'checkmark'; tone: model.ink }\n"
    " ToneFill { objectName: 'fill'; y: 50; width: 20; height: 20; border.width: 1; tone: model.fill;"
    " outline: model.ink }\n"
    " ToneFill { objectName: 'plain'; y: 80; width: 20; height: 20 }\n"
    " ToneWash { objectName: 'wash'; y: 110; width: 20; height: 20; tone: model.ink; strength: 0.1 }\n"
    " ToneColor { id: ink; tone: model.ink }\n"
    " Rectangle { objectName: 'viaColor'; y: 140; width: 20; height: 20; color: ink.color }\n"
    " Item { y: 170; width: 40; height: 20; StateEdge { objectName: 'edge'; tone: model.fill } }\n"
    " OutlineTag { objectName: 'tag'; x: 100; title: 'Ask'; tone: model.ink }\n"
    "}\n";

// As eight bits a channel: a colour bound through QML keeps no more (DarkInk's alpha is 0.88).
QRgb colourOf(const ViewHarness& view, const char* name, const char* property = "color") {
  return view.property(QString::fromLatin1(name), property).value<QColor>().rgba();
}

TEST(KitToneView, EachItemDrawsThePaletteColourOfItsModelsTypedTone) {
  struct Case {
    bool dark;
    Tone ink;
    Tone fill;
  };
  const Case cases[] = {
      {false, Tone::Red, Tone::AmberTint},
      {true, Tone::Red, Tone::AmberTint},
      // The last roles, so a value past one byte's sign or an index off by one shows.
      {false, Tone::DarkInk, Tone::SecondaryMark},
      {true, Tone::Primary, Tone::UnlitOutline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.ink) << "/" << static_cast<int>(c.fill)
                                      << (c.dark ? " dark" : " light"));
    const AppearanceValues appearance{.dark = c.dark};
    ToneSource source;
    source.set(c.ink, c.fill);
    ViewHarness view(appearance);
    ASSERT_TRUE(view.loadData(toneItems, ViewHarness::withModel(&source)));
    const QRgb ink = Palette::toneColorFor(c.ink, appearance).rgba();
    const QRgb fill = Palette::toneColorFor(c.fill, appearance).rgba();
    EXPECT_EQ(view.property("text", "tone").toInt(), static_cast<int>(c.ink));
    EXPECT_EQ(colourOf(view, "text"), ink);
    EXPECT_EQ(colourOf(view, "symbol"), ink);
    EXPECT_EQ(colourOf(view, "fill"), fill);
    EXPECT_EQ(view.find("fill")->property("border").value<QObject*>()->property("color").value<QColor>().rgba(), ink);
    EXPECT_EQ(colourOf(view, "viaColor"), ink);
    EXPECT_EQ(colourOf(view, "edge"), fill);
    EXPECT_EQ(colourOf(view, "tag", "tint"), ink);
    QColor wash = Palette::toneColorFor(c.ink, appearance);
    wash.setAlphaF(0.1F);
    EXPECT_EQ(colourOf(view, "wash"), wash.rgba());
    // A fill the model leaves alone draws nothing.
    EXPECT_EQ(qAlpha(colourOf(view, "plain")), 0);
  }
}

TEST(KitToneView, ANewToneFromTheModelRepaintsTheItems) {
  ToneSource source;
  ViewHarness view;
  ASSERT_TRUE(view.loadData(toneItems, ViewHarness::withModel(&source)));
  source.set(Tone::Success, Tone::Accent);
  view.settle();
  const AppearanceValues light{};
  EXPECT_EQ(colourOf(view, "text"), Palette::toneColorFor(Tone::Success, light).rgba());
  EXPECT_EQ(colourOf(view, "viaColor"), Palette::toneColorFor(Tone::Success, light).rgba());
  EXPECT_EQ(colourOf(view, "fill"), Palette::toneColorFor(Tone::Accent, light).rgba());
  EXPECT_EQ(colourOf(view, "edge"), Palette::toneColorFor(Tone::Accent, light).rgba());
}

}  // namespace
}  // namespace corvane

#include "KitToneViewTests.moc"
