#include "corvane/platform/helpers/DecimalPointFormat.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace corvane {
namespace {

// The process's numeric locale set to a comma-decimal one for one test, as Qt sets the user's.
class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
      GTEST_SKIP() << "The locale de_DE.UTF-8 is not installed (scripts/bootstrap makes it).";
    }
  }
  void TearDown() override { std::setlocale(LC_NUMERIC, saved_.c_str()); }

 private:
  std::string saved_;
};

TEST_F(CommaLocale, FixedFormatsKeepTheFullStopWhereTheLibraryWouldWriteAComma) {
  char plain[32];
  std::snprintf(plain, sizeof plain, "%.1f", 40.8);
  ASSERT_STREQ(plain, "40,8") << "the locale should make the C library write a comma";

  struct Case {
    const char* format;
    double value;
    const char* expected;
  };
  for (const Case& c : {Case{"%.1f GB", 40.8, "40.8 GB"}, Case{"%.1f%%", 10.25, "10.2%"}, Case{"%.2f s", 1.5, "1.50 s"},
                        Case{"%.0f ms", 1234.4, "1234 ms"}, Case{"%g", 0.5, "0.5"}}) {
    char text[32];
    const int written = formatWithDecimalPoint(text, sizeof text, c.format, c.value);
    EXPECT_STREQ(text, c.expected) << c.format;
    EXPECT_EQ(written, static_cast<int>(std::string(c.expected).size())) << c.format;
  }
  // The caller's locale is left as it was.
  std::snprintf(plain, sizeof plain, "%.1f", 1.5);
  EXPECT_STREQ(plain, "1,5");
}

TEST(DecimalPointFormat, ATooSmallBufferIsCutAndTheFullLengthReported) {
  char text[4];
  EXPECT_EQ(formatWithDecimalPoint(text, sizeof text, "%.1f MB", 123.4), 8);
  EXPECT_STREQ(text, "123");
}

}  // namespace
}  // namespace corvane
