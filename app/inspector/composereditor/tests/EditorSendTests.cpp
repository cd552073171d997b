// A request typed into the editor's models and sent with Ctrl+Return by the real store and its
// libcurl transport to a loopback server: the URL's {{baseUrl}}, a parameter, a header, a bearer
// token held by the store's secrets and a JSON body arrive as typed.

#include <gtest/gtest.h>

#include "EditorFixture.hpp"
#include "QtTestSupport.hpp"
#include "RecordingHttpServer.hpp"

namespace corvane {
namespace {

TEST(EditorSend, WhatIsTypedIsWhatTheServerReceives) {
  testing::TempFolder temp;
  testing::RecordingHttpServer server;
  auto clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  ComposerStore store(ComposerStorage(temp.path() / "composer", clock), std::make_shared<MemorySecretStore>());
  store.loadIfNeeded();
  store.addEnvironment("Loopback");
  ComposerEnvironment environment = store.environments().back();
  environment.variables = {ComposerPair{.name = "baseUrl", .value = server.base()}};
  store.updateEnvironment(environment);
  store.setEnvironmentID(environment.id);
  ComposerRequestEditorModel editor(&store, std::make_shared<testing::AnsweringPicker>(), nullptr, QLocale::c());

  testing::typeSampleOrder(editor, store, "tok-123");

  editor.sendKey();
  ASSERT_TRUE(testing::processEventsUntil([&] { return store.outcome().has_value(); }));
  ASSERT_FALSE(store.outcome()->error.has_value()) << *store.outcome()->error;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/orders?page=2");
  EXPECT_EQ(requests[0].header("X-Tenant"), "acme");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-123");
  EXPECT_EQ(requests[0].body, testing::sampleOrderBody);
  // The send is in the history with its variables as typed.
  ASSERT_FALSE(store.history().empty());
  EXPECT_EQ(store.history().front().request.url, "{{baseUrl}}/orders");
}

}  // namespace
}  // namespace corvane
