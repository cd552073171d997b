#include "corvane/platform/linux/IdentityManifest.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "CodeIdentityFixture.hpp"

namespace corvane {
namespace {

using testing::CodeIdentityFixture;

const std::string digest(64, 'a');

TEST(IdentityManifest, ParsesEntriesWithTheirOptionalFields) {
  const auto entries = parseIdentityManifest(R"([
    {"path": "/usr/lib/corvane/filter", "sha256": ")" +
                                             std::string(64, 'A') + R"(",
     "signingIdentifier": "quillot.corvane.filter", "teamIdentifier": "QJ2HV6TW3Z"},
    {"path": "/usr/lib/systemd//systemd-resolved", "signingIdentifier": "org.systemd.resolved", "system": true}
  ])");
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0],
            (IdentityManifestEntry{"/usr/lib/corvane/filter", digest, "quillot.corvane.filter", "QJ2HV6TW3Z", false}));
  // Paths are compared in their normal form; digests in lower case.
  EXPECT_EQ((*entries)[1], (IdentityManifestEntry{"/usr/lib/systemd/systemd-resolved", std::nullopt,
                                                  "org.systemd.resolved", std::nullopt, true}));
  EXPECT_EQ(json::from<IdentityManifestEntry>(json::to((*entries)[0])), (*entries)[0]);
}

TEST(IdentityManifest, OneBadEntryRefusesTheWholeFile) {
  struct Case {
    const char* what;
    std::string entry;
    const char* message;
  };
  const Case cases[] = {
      {"relative path", R"({"path": "bin/x", "signingIdentifier": "a"})", "absolute path"},
      {"folder path", R"({"path": "/bin/", "signingIdentifier": "a"})", "absolute path"},
      {"short digest", R"({"path": "/x", "sha256": "abc", "signingIdentifier": "a"})", "64 hexadecimal"},
      {"digest not hexadecimal",
       R"({"path": "/x", "sha256": ")" + std::string(64, 'g') + R"(", "signingIdentifier": "a"})", "64 hexadecimal"},
      {"empty identifier", R"({"path": "/x", "signingIdentifier": ""})", "must not be empty"},
      {"missing identifier", R"({"path": "/x"})", "signingIdentifier"},
      {"empty team", R"({"path": "/x", "signingIdentifier": "a", "teamIdentifier": ""})", "must not be empty"},
      {"system not a boolean", R"({"path": "/x", "signingIdentifier": "a", "system": 1})", "boolean"},
  };
  for (const Case& c : cases) {
    const auto entries = parseIdentityManifest(R"([{"path": "/ok", "signingIdentifier": "ok"}, )" + c.entry + "]");
    ASSERT_FALSE(entries) << c.what;
    EXPECT_NE(entries.error().message.find(c.message), std::string::npos) << c.what << ": " << entries.error().message;
  }
  EXPECT_FALSE(parseIdentityManifest(R"({"path": "/x", "signingIdentifier": "a"})"));
  EXPECT_FALSE(parseIdentityManifest("[{"));
}

TEST(IdentityManifest, ReadsEveryJsonFileInNameOrderAndFollowsChanges) {
  CodeIdentityFixture files;
  files.writeManifest("20-admin.json", R"([{"path": "/b", "signingIdentifier": "admin.b"}])");
  files.writeManifest("10-product.json", R"([{"path": "/a", "signingIdentifier": "quillot.corvane"}])");
  files.writeManifest("notes.txt", R"([{"path": "/c", "signingIdentifier": "ignored"}])");
  IdentityManifest manifest(files.manifests(), ::geteuid());

  auto entries = manifest.entries();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].signingIdentifier, "quillot.corvane");
  EXPECT_EQ((*entries)[1].signingIdentifier, "admin.b");
  EXPECT_EQ(manifest.entries(), entries) << "an unchanged folder is not read again";

  files.writeManifest(
      "20-admin.json",
      R"([{"path": "/b", "signingIdentifier": "admin.b2"}, {"path": "/d", "signingIdentifier": "admin.d"}])");
  entries = manifest.entries();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[1].signingIdentifier, "admin.b2");

  std::filesystem::remove(files.manifests() / "10-product.json");
  EXPECT_EQ(manifest.entries()->size(), 2u);
}

TEST(IdentityManifest, HonoursOnlyFilesTheExpectedOwnerAloneControls) {
  CodeIdentityFixture files;
  files.writeManifest("good.json", R"([{"path": "/good", "signingIdentifier": "good"}])");
  files.writeManifest("broken.json", R"([{"path": "relative", "signingIdentifier": "bad"}])");
  files.writeManifest("open.json", R"([{"path": "/open", "signingIdentifier": "open"}])");
  ::chmod((files.manifests() / "open.json").c_str(), 0664);
  files.writeManifest("elsewhere.json", R"([{"path": "/linked", "signingIdentifier": "linked"}])");
  std::filesystem::rename(files.manifests() / "elsewhere.json", files.root() / "elsewhere.json");
  std::filesystem::create_symlink(files.root() / "elsewhere.json", files.manifests() / "linked.json");

  ScopedLogCapture log;
  IdentityManifest manifest(files.manifests(), ::geteuid());
  auto entries = manifest.entries();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].signingIdentifier, "good");
  EXPECT_TRUE(log.sink().contains("open.json\" was ignored: it belongs to another user or others can write to it."));
  EXPECT_TRUE(log.sink().contains("linked.json\" was ignored: it is not a regular file"));
  EXPECT_TRUE(log.sink().contains("broken.json\" was ignored: The value of \"[0].path\" must be the absolute path"));

  // Refusals are logged when the folder changes, not on every read.
  log.sink().clear();
  manifest.entries();
  EXPECT_TRUE(log.sink().lines().empty());

  // Owned by someone other than the expected owner: nothing counts.
  EXPECT_TRUE(IdentityManifest(files.manifests(), ::geteuid() + 1).entries()->empty());

  // A folder others may write to lets them add files: nothing counts either.
  ::chmod(files.manifests().c_str(), 0777);
  EXPECT_TRUE(manifest.entries()->empty());
  ::chmod(files.manifests().c_str(), 0755);
  ::chmod(files.manifests().parent_path().c_str(), 0775);
  EXPECT_TRUE(manifest.entries()->empty()) << "a folder above it may be moved away and replaced";
  ::chmod(files.manifests().parent_path().c_str(), 0755);
  EXPECT_EQ(manifest.entries()->size(), 1u);
}

TEST(IdentityManifest, AMissingFolderHasNoEntries) {
  CodeIdentityFixture files;
  ScopedLogCapture log;
  EXPECT_TRUE(IdentityManifest(files.root() / "absent", ::geteuid()).entries()->empty());
  EXPECT_TRUE(log.sink().lines().empty());
}

}  // namespace
}  // namespace corvane
