// The Inspector's set-up sheet and status panel against the installed filter on the netfilter
// host: the sheet picks a copy of curl, port 443 and decryption (switched on by the trust the
// certificate step set up), exports the root, and Start Capturing turns the proxy on; curl's HTTPS
// exchange with a server in another namespace reaches the store decrypted, the panel reads
// "Capturing 1 app", and Stop Capturing ends the interception. Root only; nothing reaches the
// machine's own network.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InspectorEndToEnd.hpp"
#include "corvane/app/inspector/views/InspectorStatusPanelModel.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class InspectorSetupEndToEnd : public testing::InspectorNetworkEndToEndTest {
 protected:
  void SetUp() override {
    InspectorNetworkEndToEndTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    environment = std::make_unique<testing::EndToEndInspectorEnvironment>(rules.get(), store.get());
  }

  void TearDown() override {
    environment.reset();
    InspectorNetworkEndToEndTest::TearDown();
  }

  std::unique_ptr<testing::EndToEndInspectorEnvironment> environment;
};

TEST_F(InspectorSetupEndToEnd, TheSheetStartsCapturingCurlsHTTPSDecryptedAndThePanelStopsIt) {
  InspectorStatusPanelModel panel(environment.get());
  EXPECT_EQ(panel.headline(), "Off");
  panel.openSetup();
  ASSERT_NE(panel.setupSheet(), nullptr);
  InspectorSetupSheetModel& sheet = *panel.setupSheet();

  // Step 1: curl's copy, picked on disk, and port 443.
  ASSERT_TRUE(sheet.pickFile(curlCopy));
  sheet.setPortsText(QStringLiteral("443"));
  ASSERT_TRUE(sheet.nextEnabled());
  sheet.next();
  ASSERT_EQ(sheet.step(), 2);

  // Step 2: the filter makes its root, this computer (the scratch store) trusts it, and the
  // trust switches decryption on; the root is exported for curl.
  ASSERT_TRUE(until([&] { return store->ca().has_value(); })) << daemon->log();
  sheet.createAndTrust();
  ASSERT_TRUE(until([&] { return !sheet.caBusy() && sheet.trusted(); })) << sheet.caError().toStdString();
  EXPECT_TRUE(sheet.decrypt()) << "trust switched decryption on";
  const fs::path exported = folder.path() / "corvane-ca.pem";
  sheet.exportCertificateTo(exported);
  ASSERT_TRUE(fs::exists(exported)) << sheet.caError().toStdString();
  sheet.next();
  ASSERT_EQ(sheet.step(), 3);
  sheet.startCapturing();
  EXPECT_EQ(panel.setupSheet(), nullptr) << "the sheet closes";
  EXPECT_EQ(environment->moduleEnabled, 1);
  EXPECT_EQ(panel.headline(), "Capturing 1 app");
  ASSERT_TRUE(logged("inspector proxy started")) << daemon->log();

  // curl's exchange, decrypted, reaches the store.
  store->startViewing();
  EXPECT_EQ(fetch("/cart?items=2", exported), "answer to GET /cart?items=2 HTTP/1.1\n") << daemon->log();
  ASSERT_TRUE(until([&] { return row("/cart?items=2") != nullptr; })) << daemon->log();
  const InspectorSession& exchange = *row("/cart?items=2");
  EXPECT_EQ(exchange.disposition, SessionDisposition::inspected());
  EXPECT_EQ(exchange.serverName, serverName);
  ASSERT_TRUE(exchange.response.has_value());
  EXPECT_EQ(exchange.response->status, 200);

  // Stop Capturing: the proxy goes, curl meets the real server (its own authority now), and
  // nothing more is recorded.
  panel.stopCapturing();
  EXPECT_EQ(panel.headline(), "Off");
  EXPECT_EQ(rules->settings().inspector.apps, (std::vector<AppMatcher>{AppMatcher::path(curlCopy.string())}));
  ASSERT_TRUE(logged("inspector proxy stopped")) << daemon->log();
  EXPECT_NE(fetch("/after", exported).find("curl failed"), std::string::npos)
      << "the Inspector's root no longer answers for the server";
  EXPECT_EQ(fetch("/after", folder.path() / "server-ca.pem"), "answer to GET /after HTTP/1.1\n")
      << "the server's own certificate: the connection is no longer intercepted";
  store->stopViewing();
}

}  // namespace
}  // namespace corvane
