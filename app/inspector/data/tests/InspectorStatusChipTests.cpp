// The status chip as drawn: its colours follow the appearance.

#include <gtest/gtest.h>

#include "ViewHarness.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

TEST(InspectorStatusChip, ASuccessChipChangesGreenWithTheAppearance) {
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Inspector.Data", "InspectorStatusChip",
                        {{"text", "200"}, {"tone", static_cast<int>(Tone::Success)}}));
  EXPECT_EQ(view.property("chipText", "text").toString(), "200");
  EXPECT_EQ(view.property("chipText", "color").value<QColor>(), QColor(31, 122, 58));
  view.setAppearance({.dark = true});
  view.settle();
  EXPECT_EQ(view.property("chipText", "color").value<QColor>(), QColor(76, 195, 138));
  EXPECT_EQ(view.root()->property("border").value<QObject*>()->property("color").value<QColor>().rgb(),
            QColor(76, 195, 138).rgb());
}

}  // namespace
}  // namespace corvane
