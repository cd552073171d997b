#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TempFolder.hpp"
#include "corvane/app/shell/EnvironmentSummary.hpp"
#include "corvane/app/shell/MachineModel.hpp"

namespace corvane {
namespace {

struct MachineFolder {
  void write(const char* name, const std::string& bytes) const {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
  }
  MachineModel model() const { return MachineModel(folder.path()); }
  testing::TempFolder folder;
};

TEST(MachineModelTest, PicturesTheMachineByItsNameThenByItsChassis) {
  struct Case {
    std::string productName;  // empty: no file
    const char* chassisType;  // null: no file
    const char* symbol;
  };
  const Case cases[] = {
      {"MacBook Air (M2, 2022)\n", "10\n", "macbook"},
      {"MacBook Pro (14-inch, 2021)\n", "10\n", "laptopcomputer"},
      {"MacBookPro11,5\n", nullptr, "laptopcomputer"},
      {"MacBook8,1\n", nullptr, "macbook"},
      {"iMac20,1\n", "13\n", "desktopcomputer"},
      {"Mac Studio\n", nullptr, "macstudio"},
      {"Macmini9,1\n", nullptr, "macmini"},
      {"MacPro7,1\n", nullptr, "macpro.gen3"},
      {std::string("MacBook Pro\0\0\0", 14), nullptr, "laptopcomputer"},
      {"20XW0055GE\n", "10\n", "laptopcomputer"},
      {"OptiPlex 7090\n", "3\n", "desktopcomputer"},
      {"NUC11PAHi5\n", "35\n", "macmini"},
      {"PowerEdge T440\n", "7\n", "macpro.gen3"},
      {"Standard PC (Q35 + ICH9, 2009)\n", "1\n", "desktopcomputer"},
      {"Some Box\n", "not a number\n", "desktopcomputer"},
      {"", nullptr, "desktopcomputer"},
  };
  for (const Case& c : cases) {
    MachineFolder machine;
    if (!c.productName.empty()) machine.write("product_name", c.productName);
    if (c.chassisType) machine.write("chassis_type", c.chassisType);
    EXPECT_EQ(machine.model().symbol(), c.symbol) << c.productName;
  }
}

TEST(MachineModelTest, ReadsTheModelAfreshButWorksTheSymbolOutOnce) {
  MachineFolder machine;
  const MachineModel none = machine.model();
  EXPECT_EQ(none.modelIdentifier(), "");
  EXPECT_EQ(none.productName(), std::nullopt);

  machine.write("product_name", "  MacBookAir10,1 \n");
  const MachineModel model = machine.model();
  EXPECT_EQ(model.modelIdentifier(), "  MacBookAir10,1 ");
  EXPECT_EQ(model.productName(), "MacBookAir10,1");
  EXPECT_EQ(model.symbol(), "macbook");
  machine.write("product_name", "ThinkPad X1 Carbon Gen 11\n");
  EXPECT_EQ(model.modelIdentifier(), "ThinkPad X1 Carbon Gen 11") << "read at each call";
  EXPECT_EQ(model.symbol(), "macbook") << "kept for the life of the object";

  machine.write("product_name", " \n\t");
  EXPECT_EQ(machine.model().productName(), std::nullopt);
}

TEST(MachineModelTest, TextOfANulTerminatedBuffer) {
  const char plain[] = "Mac14,2\0junk";
  EXPECT_EQ(stringFromNulTerminated(std::span<const char>(plain, sizeof plain)), "Mac14,2");
  const char broken[] =
      "a\xff"
      "b";
  EXPECT_EQ(stringFromNulTerminated(std::span<const char>(broken, sizeof broken)),
            "a\xEF\xBF\xBD"
            "b");
  const char empty[] = {'\0', 'x'};
  EXPECT_EQ(stringFromNulTerminated(empty), "");
}

TEST(EnvironmentSummaryTest, VersionsAndStatusWords) {
  EXPECT_EQ(applicationVersionText("2.4", "318"), "2.4 (318)");
  EXPECT_EQ(applicationVersionText(std::nullopt, "318"), "? (318)");
  EXPECT_EQ(applicationVersionText(std::nullopt, ""), "? (?)");

  const std::pair<const char*, const char*> releases[] = {
      {"6.1.0-18-amd64", "6.1.0"},
      {"15.3.1", "15.3.1"},
      {"6.8", "6.8.0"},
      {"5", "5.0.0"},
      {"6.07.003-rt", "6.7.3"},
      {"", "?"},
      {"rc-6.1", "?"},
  };
  for (const auto& [release, expected] : releases) EXPECT_EQ(systemVersionText(release), expected) << release;

  using Case = ProtectionStatus::Case;
  const std::pair<ProtectionStatus, const char*> words[] = {
      {Case::notInstalled, "Off"},
      {Case::off, "Off"},
      {Case::needsApproval, "Needs approval"},
      {Case::restartRequired, "Restart needed"},
      {Case::connecting, "Connecting"},
      {Case::protected_, "Protected"},
      {Case::travel, "Travel Mode"},
      {Case::locked, "Network Lock"},
      {ProtectionStatus::problem("The filter is stuck."), "Problem"},
  };
  for (const auto& [status, word] : words) EXPECT_EQ(protectionWord(status), word) << word;
}

}  // namespace
}  // namespace corvane
