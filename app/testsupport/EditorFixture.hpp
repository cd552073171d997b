#pragma once
// A store of its own over a temp folder with an in-memory keyring, the recent-methods defaults in
// the same folder, a file picker that answers what the test says, and a transport that holds
// every send until it is cancelled.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composereditor/ComposerRequestEditorModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane::testing {

class AnsweringPicker final : public FilePicker {
 public:
  std::optional<std::string> answer;
  int asked = 0;
  std::optional<std::string> pickFile(const std::vector<std::string>&) override {
    ++asked;
    return answer;
  }
};

// Blocks each send until its cancel; the worker wakes within a millisecond.
class HoldingTransport final : public ComposerTransport {
 public:
  std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest&, const ComposerOptions&,
                                                               const EventCallback&, ComposerCancel* cancel) override {
    while (cancel && !cancel->isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unexpected(ComposerTransportError{ComposerTransportError::Kind::cancelled, "cancelled"});
  }
};

struct EditorFixture : ::testing::Test {
  TempFolder temp;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
  std::unique_ptr<ComposerStore> store =
      std::make_unique<ComposerStore>(ComposerStorage(temp.path() / "composer", clock), keyring);
  std::shared_ptr<AnsweringPicker> picker = std::make_shared<AnsweringPicker>();
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(temp.path() / "defaults.json", clock);
  std::unique_ptr<ComposerRequestEditorModel> editor;

  void SetUp() override {
    store->setTransport(std::make_shared<HoldingTransport>());
    store->loadIfNeeded();
    editor = std::make_unique<ComposerRequestEditorModel>(store.get(), picker, defaults, QLocale::c());
  }
  void TearDown() override {
    editor.reset();
    store.reset();
  }

  const ComposerRequest& draft() const { return store->draft(); }
  // Every keyring call the store asked for has been answered on the main thread.
  void settleKeyring() {
    ASSERT_TRUE(processEventsUntil([&] { return !store->isKeyringBusy(); }));
  }
  std::vector<QString> tabTitles() const {
    std::vector<QString> titles;
    for (const QVariant& tab : editor->tabs()) titles.push_back(tab.toMap().value("title").toString());
    return titles;
  }
  int methodItem(const QString& title) const {
    const QVariantList items = editor->methodItems();
    for (int i = 0; i < items.size(); ++i) {
      if (items[i].toMap().value("title").toString() == title) return i;
    }
    ADD_FAILURE() << "no menu item " << title.toStdString();
    return -1;
  }
  void useCustom(const QString& text) {
    editor->chooseMethodItem(methodItem("Custom..."));
    editor->setCustomMethodText(text);
    editor->useCustomMethod();
  }
  std::vector<QString> recent() const {
    std::vector<QString> names;
    const QVariantList items = editor->methodItems();
    for (int i = 7; i < items.size(); ++i) {
      const QString title = items[i].toMap().value("title").toString();
      if (title == "Custom...") break;
      names.push_back(title);
    }
    return names;
  }
};

// Types an order into the editor's models as a user does: `{{baseUrl}}/orders`, POST, the
// parameter page=2, the header X-Tenant: acme, a bearer `token` and a JSON body (sampleOrderBody).
inline constexpr const char* sampleOrderBody = "{\"sku\": \"TEA-042\", \"quantity\": 2}";
inline void typeSampleOrder(ComposerRequestEditorModel& editor, const ComposerStore& store, const QString& token) {
  editor.setUrl("{{baseUrl}}/orders");
  editor.chooseMethodItem(1);  // POST
  editor.params()->add();
  const QString param = QString::fromStdString(store.draft().params[0].id.text());
  editor.params()->setName(param, "page");
  editor.params()->setValue(param, "2");
  editor.headers()->add();
  const QString header = QString::fromStdString(store.draft().headers[0].id.text());
  editor.headers()->setName(header, "X-Tenant");
  editor.headers()->setValue(header, "acme");
  editor.auth()->chooseKind(static_cast<int>(ComposerAuthKind::bearer));
  editor.auth()->setSecret(token);
  editor.body()->chooseKind(static_cast<int>(ComposerBodyKind::json));
  editor.body()->setText(sampleOrderBody);
}

}  // namespace corvane::testing
