#include "corvane/app/devices/DeviceUsage.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace corvane {
namespace {

TEST(DeviceUsage, AnAppIsNamedByWhatItIsKnownBy) {
  const std::pair<AttributedApp, const char*> cases[] = {
      {AttributedApp{1, "com.example.A", "/opt/a/a.bin", "Alpha"}, "Alpha"},
      {AttributedApp{1, "com.example.A", "/opt/a/a.bin", ""}, "com.example.A"},
      {AttributedApp{1, std::nullopt, "/opt/a/recorder.bin", std::nullopt}, "recorder"},
      {AttributedApp{1, std::nullopt, "/usr/bin/cheese", std::nullopt}, "cheese"},
      {AttributedApp{1, std::nullopt, "/opt/tools/.hidden", std::nullopt}, ".hidden"},
      {AttributedApp{4471, std::nullopt, std::nullopt, std::nullopt}, "PID 4471"},
      {AttributedApp{}, "Unknown app"},
  };
  for (const auto& [app, expected] : cases) EXPECT_EQ(label(app), expected);
}

}  // namespace
}  // namespace corvane
