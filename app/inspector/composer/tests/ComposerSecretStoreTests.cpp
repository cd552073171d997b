// The Composer's secret stores: the keyring over a private session bus with gnome-keyring on a
// scratch home, the files of a session without a keyring, and the stand-in the store's tests use.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "PrivateKeyring.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerSecretStore.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::PrivateKeyring;

TEST(ComposerSecretStore, KeepsReplacesAndDeletesSecretsInTheKeyringOfAPrivateSession) {
  if (const auto missing = PrivateKeyring::missing()) GTEST_SKIP() << *missing;
  testing::TempFolder temp;
  PrivateKeyring keyring(temp.path());
  ASSERT_TRUE(SecretServiceItems::available());
  KeyringSecretStore store;
  const std::string ref = Uuid::random().text();
  EXPECT_EQ(store.secret(ref), std::nullopt);
  const auto firstWrite = store.setSecret("first", ref);
  ASSERT_TRUE(firstWrite.has_value()) << firstWrite.error();
  EXPECT_EQ(store.secret(ref), "first");
  ASSERT_TRUE(store.setSecret("second ✓", ref).has_value());
  EXPECT_EQ(store.secret(ref), "second ✓");
  // References are used as they are: another case is another item.
  std::string lower = ref;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(store.secret(lower), std::nullopt);
  ASSERT_TRUE(store.setSecret(std::string(), ref).has_value());
  EXPECT_EQ(store.secret(ref), std::nullopt);
  ASSERT_TRUE(store.setSecret("again", ref).has_value());
  ASSERT_TRUE(store.setSecret(std::nullopt, ref).has_value());
  EXPECT_EQ(store.secret(ref), std::nullopt);
  EXPECT_TRUE(store.setSecret(std::nullopt, "never-stored").has_value());

  // One item per reference, under the label and schema others see in their keyring.
  SecretServiceItems other("any.other.schema", "account", "x");
  ASSERT_TRUE(store.setSecret("kept", ref).has_value());
  const auto seen = other.read(ref);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, "kept");

  // With the keyring gone a write is refused, and says so.
  keyring.stopKeyring();
  const auto refused = store.setSecret("lost?", ref);
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().empty());
}

TEST(ComposerSecretStore, WithoutAKeyringKeepsEachSecretInA0600FileNamedByTheHashOfItsReference) {
  testing::TempFolder temp;
  const fs::path folder = temp.path() / "secrets";
  FileSecretStore store(folder);
  const std::string ref = "C0FFEE00-0000-4000-8000-000000000001";
  EXPECT_EQ(store.secret(ref), std::nullopt);
  ASSERT_TRUE(store.setSecret("hunter22", ref).has_value());
  EXPECT_EQ(store.secret(ref), "hunter22");
  EXPECT_EQ(store.fileOf(ref).parent_path(), folder);
  EXPECT_EQ(store.fileOf(ref).filename().string().size(), 64u);
  EXPECT_EQ(store.fileOf(ref).filename().string().find("C0FFEE"), std::string::npos);
  EXPECT_NE(store.fileOf(ref), store.fileOf("c0ffee00-0000-4000-8000-000000000001"));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(store.fileOf(ref)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(store.setSecret("replaced", ref).has_value());
  EXPECT_EQ(store.secret(ref), "replaced");
  ASSERT_TRUE(store.setSecret(std::string(), ref).has_value());
  EXPECT_EQ(store.secret(ref), std::nullopt);
  EXPECT_FALSE(fs::exists(store.fileOf(ref)));
  EXPECT_TRUE(store.setSecret(std::nullopt, ref).has_value());

  // A folder that cannot be made is said, not swallowed.
  FileSecretStore blocked(temp.path() / "secrets" / "file-in-the-way" / "sub");
  std::ofstream(temp.path() / "secrets" / "file-in-the-way") << "x";
  EXPECT_FALSE(blocked.setSecret("x", ref).has_value());
}

TEST(ComposerSecretStore, TheStandInKeepsAnEmptySecretAndRefusesWritesWhenTold) {
  MemorySecretStore store;
  ASSERT_TRUE(store.setSecret(std::string(), "a").has_value());
  EXPECT_EQ(store.secret("a"), "");
  ASSERT_TRUE(store.setSecret(std::nullopt, "a").has_value());
  EXPECT_EQ(store.secret("a"), std::nullopt);
  store.refuseWrites("The keyring is locked");
  const auto refused = store.setSecret("b", "b");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "The keyring is locked");
  EXPECT_EQ(store.secret("b"), std::nullopt);
}

}  // namespace
}  // namespace corvane
