// The identity manifest's watch: a change of what the manifest names is told once, at the next
// look; an unchanged manifest, or one rewritten with the same entries, tells nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "CodeIdentityFixture.hpp"
#include "corvane/filter/IdentityManifestWatch.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(IdentityManifestWatch, AChangeOfTheNamesIsToldOnceAtTheNextLook) {
  testing::CodeIdentityFixture files;
  files.writeManifest("10-product.json", R"([{"path": "/usr/bin/a", "signingIdentifier": "quillot.corvane"}])");
  IdentityManifest manifest(files.manifests(), ::geteuid());
  auto clock = std::make_shared<ManualClock>(Date{800000000});
  auto scheduler = std::make_shared<ManualScheduler>(clock);
  int told = 0;
  auto watch = IdentityManifestWatch::start([&] { return manifest.entries(); }, [&] { ++told; }, scheduler, 1s);

  scheduler->advance(3s);
  EXPECT_EQ(told, 0) << "nothing changed";

  // Rewritten with the same entries: its stamp moves, the names do not.
  files.writeManifest("10-product.json", R"([{"path": "/usr/bin/a", "signingIdentifier": "quillot.corvane"}])");
  scheduler->advance(1s);
  EXPECT_EQ(told, 0);

  files.writeManifest("20-admin.json", R"([{"path": "/usr/bin/b", "signingIdentifier": "admin.b"}])");
  EXPECT_EQ(told, 0) << "told at the next look, not before";
  scheduler->advance(1s);
  EXPECT_EQ(told, 1);
  scheduler->advance(2s);
  EXPECT_EQ(told, 1) << "told once";

  // A file taken away, and one that others may now write (refused, so its names are gone).
  std::filesystem::remove(files.manifests() / "20-admin.json");
  scheduler->advance(1s);
  EXPECT_EQ(told, 2);
  ASSERT_EQ(::chmod((files.manifests() / "10-product.json").c_str(), 0666), 0);
  scheduler->advance(1s);
  EXPECT_EQ(told, 3);

  watch->stop();
  files.writeManifest("30-more.json", R"([{"path": "/usr/bin/c", "signingIdentifier": "admin.c"}])");
  scheduler->advance(2s);
  EXPECT_EQ(told, 3) << "a stopped watch looks no more";
  EXPECT_EQ(scheduler->activeTimers(), 0u);
}

}  // namespace
}  // namespace corvane
