// The kit's toolbar, pane, chart and banner controls loaded through the view harness: their
// states, clicks and keys, and the gallery page that shows them all.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVariantList>

#include "ViewHarness.hpp"
#include "corvane/app/kit/BrandColors.hpp"
#include "corvane/app/kit/ToolbarLooks.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;

QColor colourOf(const ViewHarness& view, const QString& name, const char* property = "color") {
  return view.property(name, property).value<QColor>();
}

TEST(KitGalleryPanesView, LoadsInEveryAppearanceWithoutWarnings) {
  for (const AppearanceValues appearance : {AppearanceValues{}, AppearanceValues{.dark = true},
                                            AppearanceValues{.increasedContrast = true},
                                            AppearanceValues{.dark = true, .increasedContrast = true}}) {
    ViewHarness view(appearance);
    ASSERT_TRUE(view.load("Corvane.Kit", "KitGalleryPanes"));
    view.settle(50);
    EXPECT_NE(view.findObject("galleryPulse"), nullptr);
    EXPECT_EQ(view.property("galleryLockBanner", "visible").toBool(), true);
    EXPECT_FALSE(view.grab(QStringLiteral("kit-gallery-2%1%2.png").arg(appearance.dark ? "-dark" : "-light",
                                                                       appearance.increasedContrast ? "-contrast" : ""))
                     .isEmpty());
  }
}

}  // namespace
}  // namespace corvane
