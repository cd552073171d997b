#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/dnssetting/DNSSetting.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using dnssetting::Outcome;
using dnssetting::Places;
using dnssetting::Request;

constexpr uid_t ownerUID = 1000;
constexpr uid_t strangerUID = 4242;

resolveddropin::Fields quad9() { return {"quad9", "Quad9", "dns.quad9.net", {"9.9.9.9", "2620:fe::fe"}}; }

Request installing(resolveddropin::Fields fields) { return {Request::Kind::install, std::move(fields)}; }

// filter.json naming the owner, resolved's folder, and a systemctl that records its calls.
class DNSSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    places.etcDirectory = folder / "etc";
    places.dropInFolder = folder / "resolved.conf.d";
    places.systemctl = folder / "systemctl";
    fs::create_directory(places.etcDirectory);
    ASSERT_TRUE(writeFileAtomically(places.etcDirectory / "filter.json",
                                    R"({"ownerUID": )" + std::to_string(ownerUID) + "}", 0644));
  }

  dnssetting::Runner systemctl(int status = 0, std::string errorOutput = {}) {
    return [this, status, errorOutput](const fs::path& program, const std::vector<std::string>& arguments,
                                       const SubprocessOptions&) -> std::expected<SubprocessResult, SubprocessError> {
      calls.push_back(program.string());
      for (const std::string& argument : arguments) calls.back() += " " + argument;
      SubprocessResult result;
      result.exitStatus = status;
      result.errorOutput = errorOutput;
      return result;
    };
  }

  std::optional<std::string> dropIn() const {
    auto text = readFile(places.dropInFile());
    if (!text) return std::nullopt;
    return *text;
  }

  testing::TempFolder folder;
  Places places;
  std::vector<std::string> calls;
};

TEST_F(DNSSettingTest, InstallWritesTheDropInWholeThenRestartsResolvedAndRemoveTakesItOut) {
  for (const uid_t caller : {ownerUID, uid_t{0}}) {
    SCOPED_TRACE(caller);
    calls.clear();
    const Outcome installed = dnssetting::run(installing(quad9()), caller, places, systemctl());
    EXPECT_EQ(installed.status, dnssetting::succeeded) << installed.message;
    EXPECT_EQ(dropIn(), resolveddropin::text(quad9()).value());
    struct ::stat info {};
    ASSERT_EQ(::stat(places.dropInFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(places.dropInFolder), {}), 1);

    const Outcome removed = dnssetting::run(Request{}, caller, places, systemctl());
    EXPECT_EQ(removed.status, dnssetting::succeeded) << removed.message;
    EXPECT_FALSE(fs::exists(places.dropInFile()));
    const std::string restart = places.systemctl.string() + " try-restart systemd-resolved.service";
    EXPECT_EQ(calls, (std::vector<std::string>{restart, restart}));
  }
}

TEST_F(DNSSettingTest, RefusalsChangeNothingAndRestartNothing) {
  const auto with = [](auto change) {
    resolveddropin::Fields fields = quad9();
    change(fields);
    return fields;
  };
  struct Case {
    const char* name;
    uid_t caller;
    resolveddropin::Fields fields;
  };
  const std::vector<Case> cases{
      {"a stranger", strangerUID, quad9()},
      {"a name that would add a line", ownerUID, with([](auto& f) { f.name = "Quad9\n[Resolve]\nDNS=203.0.113.1"; })},
      {"a name with a carriage return", ownerUID, with([](auto& f) { f.name = "Quad9\rDNS=203.0.113.1"; })},
      {"an empty name", ownerUID, with([](auto& f) { f.name.clear(); })},
      {"an identifier with a space", ownerUID, with([](auto& f) { f.id = "quad9 x"; })},
      {"a TLS name with a comment", ownerUID, with([](auto& f) { f.tlsHost = "dns.quad9.net#x"; })},
      {"a TLS name with a space", ownerUID, with([](auto& f) { f.tlsHost = "dns.quad9.net 203.0.113.1"; })},
      {"two addresses in one", ownerUID, with([](auto& f) { f.addresses = {"9.9.9.9 203.0.113.1"}; })},
      {"an address with a zone", ownerUID, with([](auto& f) { f.addresses = {"fe80::1%eth0"}; })},
      {"an address with a port", ownerUID, with([](auto& f) { f.addresses = {"9.9.9.9:853"}; })},
      {"an address with a line break", ownerUID, with([](auto& f) { f.addresses = {"9.9.9.9\nDNSOverTLS=no"}; })},
      {"no address", ownerUID, with([](auto& f) { f.addresses.clear(); })},
      {"nine addresses", ownerUID, with([](auto& f) { f.addresses.assign(9, "9.9.9.9"); })},
  };
  const std::string before = "[Resolve]\nDNS=192.0.2.1\n";
  fs::create_directory(places.dropInFolder);
  ASSERT_TRUE(writeFileAtomically(places.dropInFile(), before, 0644));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = dnssetting::run(installing(c.fields), c.caller, places, systemctl());
    EXPECT_EQ(outcome.status, dnssetting::refused);
    EXPECT_NE(outcome.message.find("Nothing was changed."), std::string::npos) << outcome.message;
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(dropIn(), before);
  }
  EXPECT_EQ(dnssetting::run(Request{}, strangerUID, places, systemctl()).status, dnssetting::refused);
  EXPECT_EQ(dropIn(), before);
  EXPECT_TRUE(calls.empty());

  // Without filter.json nobody but root may ask.
  fs::remove(places.etcDirectory / "filter.json");
  EXPECT_EQ(dnssetting::run(installing(quad9()), ownerUID, places, systemctl()).status, dnssetting::refused);
  EXPECT_EQ(dropIn(), before);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DNSSettingTest, ALinkOrAFolderInTheDropInsPlaceIsLeftAlone) {
  fs::create_directory(places.dropInFolder);
  const fs::path target = folder / "elsewhere";
  ASSERT_TRUE(writeFileAtomically(target, "kept\n", 0644));
  fs::create_symlink(target, places.dropInFile());
  for (const Request& request : {installing(quad9()), Request{}}) {
    EXPECT_EQ(dnssetting::run(request, ownerUID, places, systemctl()).status, dnssetting::refused);
    EXPECT_TRUE(fs::is_symlink(places.dropInFile()));
    EXPECT_EQ(readFile(target).value_or(""), "kept\n");
  }
  fs::remove(places.dropInFile());
  fs::create_directory(places.dropInFile());
  EXPECT_EQ(dnssetting::run(installing(quad9()), ownerUID, places, systemctl()).status, dnssetting::refused);
  EXPECT_TRUE(fs::is_directory(places.dropInFile()));
  EXPECT_TRUE(calls.empty());
}

TEST_F(DNSSettingTest, AResolverThatDoesNotRestartIsReportedWithTheFileInPlace) {
  const Outcome installed =
      dnssetting::run(installing(quad9()), ownerUID, places,
                      systemctl(1, "Failed to try-restart systemd-resolved.service: Access denied\n"));
  EXPECT_EQ(installed.status, dnssetting::failed);
  EXPECT_EQ(installed.message,
            "The setting was written, but systemd-resolved could not be restarted: Failed to try-restart "
            "systemd-resolved.service: Access denied. It takes effect when systemd-resolved next starts.");
  EXPECT_TRUE(dropIn());

  const Outcome removed = dnssetting::run(Request{}, ownerUID, places, systemctl(5));
  EXPECT_EQ(removed.status, dnssetting::failed);
  EXPECT_EQ(removed.message,
            "The setting was removed, but systemd-resolved could not be restarted: systemctl ended with status 5. The "
            "change takes effect when systemd-resolved next starts.");
  EXPECT_FALSE(fs::exists(places.dropInFile()));
}

TEST(DNSSettingRequest, ArgumentsTable) {
  const std::vector<std::vector<std::string>> unusable{
      {}, {"toggle"}, {"remove", "now"}, {"install"}, {"install", "quad9", "Quad9", "dns.quad9.net"}, {"Install"}};
  for (const auto& arguments : unusable) {
    EXPECT_EQ(dnssetting::requestFrom(arguments), std::nullopt) << arguments.size();
    EXPECT_EQ(dnssetting::runProgram(arguments, dnssetting::Invocation{}).status, dnssetting::usage);
  }
  const auto request = dnssetting::requestFrom(resolveddropin::installArguments(quad9()));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, Request::Kind::install);
  EXPECT_EQ(request->fields.addresses, quad9().addresses);
  EXPECT_EQ(resolveddropin::text(request->fields), resolveddropin::text(quad9()));
  EXPECT_EQ(dnssetting::runProgram({"remove"}, std::nullopt).status, dnssetting::refused) << "no caller";
}

TEST_F(DNSSettingTest, TheProgramUsesTestPlacesOnlyOffPkexec) {
  const std::vector<std::string> environment{"CORVANE_ETC_DIR=" + places.etcDirectory.string(),
                                             "CORVANE_RESOLVED_DROPIN_DIR=" + places.dropInFolder.string(),
                                             "CORVANE_SYSTEMCTL=/bin/true"};
  auto program = [&](std::vector<std::string> extra, std::vector<std::string> arguments) {
    SubprocessOptions options;
    options.environment = environment;
    options.environment.insert(options.environment.end(), extra.begin(), extra.end());
    auto result = Subprocess::run(CORVANE_DNS_SETTING_EXECUTABLE, arguments, options);
    EXPECT_TRUE(result) << (result ? "" : result.error().message);
    return result.value_or(SubprocessResult{-1});
  };
  // Run as this user, who owns the filter here.
  ASSERT_TRUE(writeFileAtomically(places.etcDirectory / "filter.json",
                                  R"({"ownerUID": )" + std::to_string(::getuid()) + "}", 0644));
  const SubprocessResult installed = program({}, resolveddropin::installArguments(quad9()));
  EXPECT_EQ(installed.exitStatus, dnssetting::succeeded) << installed.errorOutput;
  EXPECT_EQ(dropIn(), resolveddropin::text(quad9()).value());

  // A caller pkexec names works on the installed places, whatever the settings say; this one is
  // nobody's owner there, so nothing anywhere changes.
  const SubprocessResult stranger = program({"PKEXEC_UID=3999999"}, {"remove"});
  EXPECT_EQ(stranger.exitStatus, dnssetting::refused);
  EXPECT_FALSE(stranger.errorOutput.empty());
  EXPECT_EQ(program({"PKEXEC_UID=not-a-user"}, {"remove"}).exitStatus, dnssetting::refused);
  EXPECT_EQ(program({}, {"toggle"}).exitStatus, dnssetting::usage);
  EXPECT_EQ(dropIn(), resolveddropin::text(quad9()).value());

  EXPECT_EQ(program({}, {"remove"}).exitStatus, dnssetting::succeeded);
  EXPECT_FALSE(fs::exists(places.dropInFile()));
}

}  // namespace
}  // namespace corvane
