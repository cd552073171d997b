#include "corvane/app/inspector/composereditor/ComposerRequestEditorModel.hpp"

#include <QVariantMap>

#include "corvane/app/inspector/composer/ComposerMethods.hpp"
#include "corvane/app/inspector/composereditor/EditorStore.hpp"

namespace corvane {
namespace {

enum class MenuAction { method, custom, graphql, websocket, grpc };

struct MenuItem {
  std::string title;
  MenuAction action;
  bool separatorBefore = false;
};

std::vector<MenuItem> menuItems(const std::vector<std::string>& recent) {
  std::vector<MenuItem> items;
  for (std::string_view method : standardMethods()) items.push_back({std::string(method), MenuAction::method});
  for (std::size_t i = 0; i < recent.size(); ++i) items.push_back({recent[i], MenuAction::method, i == 0});
  items.push_back({"Custom...", MenuAction::custom});
  items.push_back({"GraphQL", MenuAction::graphql, true});
  items.push_back({"WebSocket", MenuAction::websocket});
  items.push_back({"gRPC (not supported yet)", MenuAction::grpc});
  return items;
}

bool isStandard(std::string_view method) {
  const auto all = standardMethods();
  return std::find(all.begin(), all.end(), method) != all.end();
}

}  // namespace

ComposerRequestEditorModel::ComposerRequestEditorModel(ComposerStore* store, FilePickerPtr picker,
                                                       UserDefaultsPtr defaults, QLocale locale, QObject* parent)
    : QObject(parent), store_(store), defaults_(std::move(defaults)), locale_(std::move(locale)) {
  variables_ = new ComposerVariables(this);
  const auto pairs = [this](std::vector<ComposerPair> ComposerRequest::*list) {
    return PairBinding{[this, list] { return store_ ? store_->draft().*list : std::vector<ComposerPair>{}; },
                       [this, list](std::vector<ComposerPair> next) {
                         if (store_) store_->editDraft([&](ComposerRequest& r) { r.*list = std::move(next); });
                       }};
  };
  params_ = new PairTableModel(pairs(&ComposerRequest::params), QStringLiteral("Parameter"), QStringLiteral("Value"),
                               variables_, this);
  headers_ = new PairTableModel(pairs(&ComposerRequest::headers), QStringLiteral("Header"), QStringLiteral("Value"),
                                variables_, this);
  auth_ = new ComposerAuthEditorModel(store, this);
  body_ = new ComposerBodyEditorModel(store, std::move(picker), this);
  checks_ = new ComposerChecksEditorModel(store, this);
  settings_ = new ComposerSettingsPaneModel(store, locale_, this);
  if (store) {
    connect(store, &ComposerStore::draftChanged, this, &ComposerRequestEditorModel::draftChanged);
    for (auto signal : {&ComposerStore::sendingChanged, &ComposerStore::collectionsChanged}) {
      connect(store, signal, this, &ComposerRequestEditorModel::refresh);
    }
    connect(&store->webSocket(), &ComposerWebSocket::stateChanged, this, &ComposerRequestEditorModel::refresh);
    for (auto signal : {&ComposerStore::environmentsChanged, &ComposerStore::environmentIDChanged,
                        &ComposerStore::collectionsChanged, &ComposerStore::savedChanged}) {
      connect(store, signal, this, &ComposerRequestEditorModel::rebuildVariables);
    }
  }
  lastUrl_ = draft().url;
  state_ = stateNow();
  content_ = content();
  rebuildVariables();
}

const ComposerRequest& ComposerRequestEditorModel::draft() const {
  static const ComposerRequest none;
  return store_ ? store_->draft() : none;
}

ComposerRequestEditorModel::State ComposerRequestEditorModel::stateNow() const {
  State state;
  if (!store_) return state;
  if (const auto& source = store_->draftSourceID()) {
    if (const ComposerCollection* collection = collectionHolding(store_->collections(), *source)) {
      state.collection = collection->name;
      state.folder = collection->folderName(draft().id);
    }
  }
  state.saved = store_->isDraftSaved();
  state.saveBadge = saveStateBadge(store_->draftSourceID().has_value(), state.saved);
  if (draft().kind == ComposerRequestKind::websocket) {
    const auto socket = store_->webSocket().state();
    const bool live = socket == ComposerWebSocket::State::connecting || socket == ComposerWebSocket::State::open;
    state.send = live ? SendControl::Disconnect : SendControl::Connect;
  } else {
    state.send = store_->isSending() ? SendControl::Cancel : SendControl::Send;
  }
  return state;
}

QString ComposerRequestEditorModel::captureBadge() const {
  if (!draft().captureSequence) return {};
  return QStringLiteral("FROM CAPTURE #") + QString::number(*draft().captureSequence);
}

QVariantList ComposerRequestEditorModel::methodItems() const {
  QVariantList items;
  for (const MenuItem& item : menuItems(recentMethods())) {
    items.append(QVariantMap{{QStringLiteral("title"), qs(item.title)},
                             {QStringLiteral("separatorBefore"), item.separatorBefore}});
  }
  return items;
}

QString ComposerRequestEditorModel::sendTitle() const {
  switch (state_.send) {
    case SendControl::Send: return QStringLiteral("Send");
    case SendControl::Cancel: return QStringLiteral("Cancel");
    case SendControl::Connect: return QStringLiteral("Connect");
    case SendControl::Disconnect: return QStringLiteral("Disconnect");
  }
  return {};
}

QString ComposerRequestEditorModel::timeoutText() const {
  return corvane::timeoutText(draft().options.timeout, locale_);
}

QString ComposerRequestEditorModel::trafficHelp() const {
  return QStringLiteral(
      "The Inspector skips Corvane's own traffic, so these requests never show in the Requests tab. The Composer "
      "shows the full request and response itself. HTTP/2 is used when the server offers it.");
}

QVariantList ComposerRequestEditorModel::tabs() const {
  QVariantList tabs;
  for (const auto& [tab, title] : editorTabs(draft())) {
    tabs.append(QVariantMap{{QStringLiteral("tab"), static_cast<int>(tab)}, {QStringLiteral("title"), qs(title)}});
  }
  return tabs;
}

ComposerRequestEditorModel::Content ComposerRequestEditorModel::content() const {
  if (draft().kind == ComposerRequestKind::grpc) return Content::Unsupported;
  return static_cast<Content>(static_cast<int>(tab_));
}

void ComposerRequestEditorModel::selectTab(int tab) {
  if (tab < 0 || tab > static_cast<int>(EditorTab::settings) || tab == static_cast<int>(tab_)) return;
  tab_ = static_cast<EditorTab>(tab);
  Q_EMIT tabChanged();
  refresh();
}

void ComposerRequestEditorModel::setName(const QString& name) {
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.name = name.toStdString(); });
}

void ComposerRequestEditorModel::setUrl(const QString& url) {
  if (store_) store_->editDraft([&](ComposerRequest& r) { r.url = url.toStdString(); });
}

void ComposerRequestEditorModel::setMethod(ComposerRequestKind kind, const std::string& method) {
  if (!store_) return;
  store_->editDraft([&](ComposerRequest& r) {
    r.kind = kind;
    r.method = method;
  });
}

void ComposerRequestEditorModel::chooseMethodItem(int index) {
  const auto items = menuItems(recentMethods());
  if (!store_ || index < 0 || index >= static_cast<int>(items.size())) return;
  const MenuItem& item = items[static_cast<std::size_t>(index)];
  switch (item.action) {
    case MenuAction::method: setMethod(ComposerRequestKind::http, item.title); break;
    case MenuAction::custom:
      customMethodText_ = isStandard(draft().method) ? QString() : qs(draft().method);
      customMethodOpen_ = true;
      Q_EMIT customMethodChanged();
      break;
    case MenuAction::graphql:
      store_->editDraft([](ComposerRequest& r) {
        r.kind = ComposerRequestKind::graphql;
        r.method = "POST";
        r.body.kind = ComposerBodyKind::graphql;
      });
      break;
    case MenuAction::websocket:
      store_->editDraft([](ComposerRequest& r) { r.kind = ComposerRequestKind::websocket; });
      break;
    case MenuAction::grpc: store_->editDraft([](ComposerRequest& r) { r.kind = ComposerRequestKind::grpc; }); break;
  }
}

void ComposerRequestEditorModel::setCustomMethodText(const QString& text) {
  if (text == customMethodText_) return;
  customMethodText_ = text;
  Q_EMIT customMethodChanged();
}

std::vector<std::string> ComposerRequestEditorModel::recentMethods() const {
  const std::string stored = defaults_ ? defaults_->stringValue(customMethodsKey).value_or("") : recentInMemory_;
  return customMethods(stored);
}

void ComposerRequestEditorModel::useCustomMethod() {
  customMethodOpen_ = false;
  Q_EMIT customMethodChanged();
  const auto accepted = normalizedMethod(customMethodText_.toStdString());
  if (!accepted) return;
  setMethod(ComposerRequestKind::http, *accepted);
  const std::string stored = defaults_ ? defaults_->stringValue(customMethodsKey).value_or("") : recentInMemory_;
  const std::string next = addingCustomMethod(*accepted, stored);
  if (next == stored) return;
  if (defaults_) {
    (void)defaults_->setString(customMethodsKey, next);
  } else {
    recentInMemory_ = next;
  }
  Q_EMIT methodItemsChanged();
}

void ComposerRequestEditorModel::cancelCustomMethod() {
  if (!customMethodOpen_) return;
  customMethodOpen_ = false;
  Q_EMIT customMethodChanged();
}

void ComposerRequestEditorModel::setFollowRedirects(bool on) { settings_->setFollowRedirects(on); }
void ComposerRequestEditorModel::setShareCookies(bool on) { settings_->setShareCookies(on); }
void ComposerRequestEditorModel::setTimeoutText(const QString& text) { settings_->setTimeoutText(text); }

void ComposerRequestEditorModel::pressSend() {
  if (!store_) return;
  switch (state_.send) {
    case SendControl::Cancel: store_->cancelSend(); break;
    case SendControl::Send:
      if (sendEnabled()) store_->send();
      break;
    case SendControl::Connect:
    case SendControl::Disconnect: store_->send(); break;
  }
}

void ComposerRequestEditorModel::submitUrl() {
  if (store_) store_->send();
}

void ComposerRequestEditorModel::sendKey() {
  // While a send runs the key does nothing: only the Cancel button (or Escape) is there.
  if (state_.send != SendControl::Cancel) pressSend();
}

void ComposerRequestEditorModel::cancelKey() {
  if (store_ && store_->isSending()) store_->cancelSend();
}

void ComposerRequestEditorModel::save() {
  if (store_ && !state_.saved) store_->saveDraft();
}

void ComposerRequestEditorModel::newRequest() {
  if (store_) store_->newRequest(ComposerRequestKind::http);
}

void ComposerRequestEditorModel::draftChanged() {
  params_->refresh();
  headers_->refresh();
  rebuildVariables();
  const std::string url = draft().url;
  if (url != lastUrl_) {
    lastUrl_ = url;
    // A failed import is dropped: the field keeps the typed command.
    if (const auto command = curlPasteCommand(url); command && store_) (void)store_->importCurl(*command);
  }
  Q_EMIT changed();
  refresh();
}

void ComposerRequestEditorModel::refresh() {
  State next = stateNow();
  if (!(next == state_)) {
    state_ = std::move(next);
    Q_EMIT changed();
  }
  const Content now = content();
  if (now != content_) {
    content_ = now;
    Q_EMIT contentChanged();
  }
}

void ComposerRequestEditorModel::rebuildVariables() {
  variables_->setResolver(store_ ? std::optional<VariableResolver>(store_->variableResolver()) : std::nullopt);
}

}  // namespace corvane
