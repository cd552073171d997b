#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corvane/platform/linux/ProgramOrigins.hpp"

namespace corvane {
namespace {

using Examination = ProcCodeIdentitySource::FileExamination;
using Record = Examination::Record;

Examination examination(Record manifest, Record dpkg, bool system = false, bool team = false) {
  Examination e;
  e.manifest = manifest;
  e.dpkg = dpkg;
  e.identity.system = system;
  if (team) e.identity.teamIdentifier = "TEAM1";
  e.package = "curl:amd64";
  return e;
}

ProgramFileFacts files(ProgramFileFacts::Store store, bool userCanChange) {
  ProgramFileFacts f;
  f.store = store;
  f.userCanChange = userCanChange;
  return f;
}

TEST(ProgramOriginsTest, FirstMatchWins) {
  using Store = ProgramFileFacts::Store;
  const AptOrigin debian{AptOrigin::Kind::debianArchive, "Debian", "bookworm/main"};
  const AptOrigin signedRepo{AptOrigin::Kind::signedRepository, "mozilla", ""};
  const AptOrigin trusted{AptOrigin::Kind::unsignedRepository, "local", ""};
  const AptOrigin unlisted{AptOrigin::Kind::notListed, "", ""};
  struct Row {
    const char* name;
    std::optional<Examination> examined;
    bool opened;
    ProgramFileFacts facts;
    std::optional<AptOrigin> apt;
    ProgramOrigin origin;
    std::string detail;
  };
  const Row rows[] = {
      {"manifest differs beats everything", examination(Record::differs, Record::matches, true), true,
       files(Store::flatpak, false), debian, ProgramOrigin::invalid,
       "the file differs from the digest this computer's identity list gives for it"},
      {"dpkg differs", examination(Record::none, Record::differs), true, files(Store::none, false), std::nullopt,
       ProgramOrigin::invalid, "the file differs from what the package curl installed"},
      {"store", examination(Record::none, Record::none), true, files(Store::snap, true), std::nullopt,
       ProgramOrigin::storeProgram, "Snap"},
      {"system entry", examination(Record::matches, Record::none, true), true, files(Store::none, true), std::nullopt,
       ProgramOrigin::distribution, ""},
      {"teamed entry", examination(Record::matches, Record::none, false, true), true, files(Store::none, true),
       std::nullopt, ProgramOrigin::namedInIdentityList, ""},
      {"user can change a package's file", examination(Record::none, Record::matches), true, files(Store::none, true),
       debian, ProgramOrigin::userChangeable, ""},
      {"debian archive", examination(Record::none, Record::matches), true, files(Store::none, false), debian,
       ProgramOrigin::distribution, ""},
      {"signed repository", examination(Record::none, Record::matches), true, files(Store::none, false), signedRepo,
       ProgramOrigin::signedRepository, "mozilla"},
      {"trusted source", examination(Record::none, Record::matches), true, files(Store::none, false), trusted,
       ProgramOrigin::unsignedRepository, "local"},
      {"package file", examination(Record::none, Record::matches), true, files(Store::none, false), unlisted,
       ProgramOrigin::unlistedPackage, ""},
      {"dpkg unconfirmed", examination(Record::none, Record::unconfirmed), true, files(Store::none, false),
       std::nullopt, ProgramOrigin::unsignedProgram, ""},
      {"unread file", std::nullopt, false, files(Store::none, true), std::nullopt, ProgramOrigin::unsignedProgram, ""},
  };
  for (const Row& row : rows) {
    const ProgramOriginFinding found = judgeProgramOrigin(row.examined, row.opened, row.facts, row.apt);
    EXPECT_EQ(found.origin, row.origin) << row.name;
    EXPECT_EQ(found.detail, row.detail) << row.name;
  }
}

}  // namespace
}  // namespace corvane
