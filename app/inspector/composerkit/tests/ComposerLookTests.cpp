// The Composer's look without a screen: the badge tones by text, export file names, the tones of
// its colours in both appearances, and the reference runs and tooltips of the variable field.

#include <gtest/gtest.h>

#include "corvane/app/inspector/composerkit/ComposerLook.hpp"
#include "corvane/app/inspector/composerkit/ComposerVariables.hpp"
#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/Palette.hpp"

namespace corvane {
namespace {

TEST(MethodBadgeTone, FollowsTheExactBadgeText) {
  const struct {
    const char* badge;
    bool selected;
    Tone tone;
  } cases[] = {
      {"GET", false, Tone::Accent},    {"HEAD", false, Tone::Accent},    {"OPTIONS", false, Tone::Accent},
      {"POST", false, Tone::Success},  {"PUT", false, Tone::Ochre},      {"PATCH", false, Tone::Ochre},
      {"DEL", false, Tone::Red},       {"DELETE", false, Tone::Red},     {"GQL", false, Tone::Purple},
      {"get", false, Tone::Secondary}, {"Post", false, Tone::Secondary}, {"PURGE", false, Tone::Secondary},
      {"WS", false, Tone::Secondary},  {"", false, Tone::Secondary},     {"DELETE", true, Tone::White},
      {"purge", true, Tone::White},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(methodTone(c.badge, c.selected), c.tone) << c.badge << (c.selected ? " selected" : "");
  }
}

TEST(MethodBadgeTone, TheKitDrawsTheMethodsInTheirColours) {
  const AppearanceValues dark{.dark = true};
  const AppearanceValues light{};
  EXPECT_EQ(Palette::toneColorFor(methodTone("DELETE", false), light), brandColor(BrandColor::red, false));
  EXPECT_EQ(Palette::toneColorFor(methodTone("POST", false), dark), QColor(76, 195, 138));
  EXPECT_EQ(Palette::toneColorFor(methodTone("PATCH", false), light), QColor(138, 75, 0));
  EXPECT_EQ(Palette::toneColorFor(methodTone("GQL", false), dark), QColor(180, 151, 230));
  EXPECT_EQ(Palette::toneColorFor(methodTone("GQL", true), dark), QColor(Qt::white));
}

QColor withAlpha(QColor color, float alpha) {
  color.setAlphaF(alpha);
  return color;
}

// The Composer's colours are kit tones, each with its own light and dark value: the accent and
// its fill of a resolved reference and a capture badge, the methods' amber and purple, and the red
// of a reference nothing defines on the red at 12 %.
TEST(ComposerColours, AreKitTonesThatDifferByAppearance) {
  const struct {
    const char* name;
    Tone tone;
    QColor light;
    QColor dark;
  } cases[] = {
      {"accent", Tone::ComposerAccent, QColor(19, 75, 130), QColor(156, 195, 234)},
      {"accent fill", Tone::ComposerAccentFill, QColor(229, 238, 247), QColor(30, 53, 80)},
      {"amber", Tone::Ochre, QColor(138, 75, 0), QColor(224, 160, 80)},
      {"purple", Tone::Purple, QColor(107, 63, 160), QColor(180, 151, 230)},
      {"undefined", Tone::Red, QColor(215, 0, 21), QColor(239, 79, 87)},
      {"undefined fill", Tone::RedFill, withAlpha(QColor(215, 0, 21), 0.12F), withAlpha(QColor(239, 79, 87), 0.12F)},
  };
  for (const auto& c : cases) {
    for (const bool increased : {false, true}) {
      EXPECT_EQ(Palette::toneColorFor(c.tone, AppearanceValues{.increasedContrast = increased}), c.light) << c.name;
      EXPECT_EQ(Palette::toneColorFor(c.tone, AppearanceValues{.dark = true, .increasedContrast = increased}), c.dark)
          << c.name;
    }
  }
  // The undefined fill is the kit's red itself, at 12 %.
  for (const bool dark : {false, true}) {
    EXPECT_EQ(Palette::toneColorFor(Tone::RedFill, AppearanceValues{.dark = dark}),
              withAlpha(brandColor(BrandColor::red, dark), 0.12F));
  }
}

TEST(SanitizedFileName, TurnsForbiddenCharactersIntoSpaces) {
  const struct {
    const char* name;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"", ".flow.json", "export.flow.json"},
      {"a/b:c", ".flow.json", "a b c.flow.json"},
      {"///", ".corvane-collection.json", "   .corvane-collection.json"},
      {"Shop API", ".corvane-collection.json", "Shop API.corvane-collection.json"},
      {"q?%*|\"<>\\", ".flow.json", "q        .flow.json"},
      {" Ünïcode ", ".flow.json", " Ünïcode .flow.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizedFileName(c.name, c.extension), c.expected) << c.name;
}

VariableResolver resolverWith(VariableResolver::Layer saved, VariableResolver::Layer environment = {}) {
  VariableResolver resolver;
  resolver.layers = {std::move(saved), std::move(environment), {}};
  resolver.dynamic = VariableResolver::dynamicValue;
  return resolver;
}

TEST(ReferenceRuns, MarkEachReferenceByWhetherItResolves) {
  const VariableResolver resolver = resolverWith({{"token", "t"}}, {{"baseUrl", "https://api.test"}});
  const struct {
    const char* text;
    bool withResolver;
    std::vector<ReferenceRun> runs;
  } cases[] = {
      {"https://plain.test/", true, {}},
      {"{{baseUrl}}/items", true, {{0, 11, true}}},
      {"{{ baseUrl }}/{{id}}", true, {{0, 13, true}, {14, 6, false}}},
      {"{{baseUrl}}/{{token}}", false, {{0, 11, false}, {12, 9, false}}},
      {"{{$uuid}} {{$nothing}}", true, {{0, 9, true}, {10, 12, false}}},
      // UTF-16 positions: "é" is one unit, "😀" two.
      {"é😀{{token}}", true, {{3, 9, true}}},
      {"{{}} {{token}}", true, {{5, 9, true}}},
      {"{{ unclosed", true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(referenceRuns(QString::fromUtf8(c.text), c.withResolver ? &resolver : nullptr), c.runs) << c.text;
  }
}

TEST(ReferenceRuns, TooltipResolvesOrShowsTheRawText) {
  const VariableResolver resolver = resolverWith({}, {{"baseUrl", "https://api.test"}});
  EXPECT_EQ(resolvedText("{{baseUrl}}/{{id}}", &resolver), "https://api.test/{{id}}");
  EXPECT_EQ(resolvedText("{{baseUrl}}/{{id}}", nullptr), "{{baseUrl}}/{{id}}");
  ComposerVariables variables;
  EXPECT_EQ(variables.resolved("{{baseUrl}}"), "{{baseUrl}}");
  variables.setResolver(resolver);
  EXPECT_EQ(variables.resolved("{{baseUrl}}"), "https://api.test");
}

}  // namespace
}  // namespace corvane
