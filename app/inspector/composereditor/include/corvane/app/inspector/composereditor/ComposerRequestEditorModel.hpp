#pragma once
// The request editor over the store's draft, which it never copies: every control writes into
// the draft at once and every change of the draft (typing, a new draft, an import) shows again.
// It holds the header (breadcrumb, name, capture badge, save state and Save), the URL bar (the
// method and kind menu with the custom-method dialog, the URL field with the curl paste rule, the
// send controls), the options row, the tabs, and the tab editors' models; the draft's variables
// are built once per change and handed to the URL field and the parameter and header tables.
// Keys: Ctrl+Return sends (connects or disconnects a WebSocket; nothing while a send runs),
// Return in the URL field sends, Escape cancels a running send, Ctrl+S saves, Ctrl+Shift+N
// starts a new request.

#include <QtQml/qqmlregistration.h>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composereditor/ComposerAuthEditorModel.hpp"
#include "corvane/app/inspector/composereditor/ComposerBodyEditorModel.hpp"
#include "corvane/app/inspector/composereditor/ComposerChecksEditorModel.hpp"
#include "corvane/app/inspector/composereditor/ComposerSettingsPaneModel.hpp"
#include "corvane/app/inspector/composereditor/RequestEditorRules.hpp"
#include "corvane/app/inspector/composerkit/ComposerVariables.hpp"
#include "corvane/app/inspector/composerkit/FilePicker.hpp"
#include "corvane/app/inspector/composerkit/PairTableModel.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class ComposerRequestEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer tab.")
 public:
  enum class SendControl { Send, Cancel, Connect, Disconnect };
  Q_ENUM(SendControl)
  // What the content area shows: a tab's editor, or the gRPC notice whatever the tab.
  enum class Content { Params, Headers, Auth, Body, Checks, Settings, Unsupported };
  Q_ENUM(Content)

  static constexpr std::string_view customMethodsKey = "corvane.composer.customMethods";

 private:
  Q_PROPERTY(bool hasBreadcrumb READ hasBreadcrumb NOTIFY changed)
  Q_PROPERTY(QString collectionName READ collectionName NOTIFY changed)
  Q_PROPERTY(QString folderName READ folderName NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString namePlaceholder READ namePlaceholder CONSTANT)
  Q_PROPERTY(QString captureBadge READ captureBadge NOTIFY changed)
  Q_PROPERTY(QString saveBadge READ saveBadge NOTIFY changed)
  Q_PROPERTY(bool saveEnabled READ saveEnabled NOTIFY changed)
  Q_PROPERTY(QString saveTitle READ saveTitle CONSTANT)
  Q_PROPERTY(QString saveHelp READ saveHelp CONSTANT)
  Q_PROPERTY(QString methodBadge READ methodBadge NOTIFY changed)
  Q_PROPERTY(QString methodHelp READ methodHelp CONSTANT)
  Q_PROPERTY(QVariantList methodItems READ methodItems NOTIFY methodItemsChanged)
  Q_PROPERTY(QString url READ url NOTIFY changed)
  Q_PROPERTY(QString urlPlaceholder READ urlPlaceholder NOTIFY changed)
  Q_PROPERTY(SendControl sendControl READ sendControl NOTIFY changed)
  Q_PROPERTY(QString sendTitle READ sendTitle NOTIFY changed)
  Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
  Q_PROPERTY(QString sendHelp READ sendHelp CONSTANT)
  Q_PROPERTY(QString sendKeys READ sendKeys CONSTANT)
  Q_PROPERTY(bool followRedirects READ followRedirects NOTIFY changed)
  Q_PROPERTY(bool shareCookies READ shareCookies NOTIFY changed)
  Q_PROPERTY(QString timeoutText READ timeoutText NOTIFY changed)
  Q_PROPERTY(QString followRedirectsTitle READ followRedirectsTitle CONSTANT)
  Q_PROPERTY(QString shareCookiesTitle READ shareCookiesTitle CONSTANT)
  Q_PROPERTY(QString timeoutTitle READ timeoutTitle CONSTANT)
  Q_PROPERTY(QString timeoutPlaceholder READ timeoutPlaceholder CONSTANT)
  Q_PROPERTY(QString timeoutUnit READ timeoutUnit CONSTANT)
  Q_PROPERTY(QString trafficLine READ trafficLine CONSTANT)
  Q_PROPERTY(QString trafficHelp READ trafficHelp CONSTANT)
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
  Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
  Q_PROPERTY(Content content READ content NOTIFY contentChanged)
  Q_PROPERTY(QString unsupportedTitle READ unsupportedTitle CONSTANT)
  Q_PROPERTY(QString unsupportedLine READ unsupportedLine CONSTANT)
  Q_PROPERTY(bool customMethodOpen READ customMethodOpen NOTIFY customMethodChanged)
  Q_PROPERTY(QString customMethodText READ customMethodText NOTIFY customMethodChanged)
  Q_PROPERTY(QString customMethodTitle READ customMethodTitle CONSTANT)
  Q_PROPERTY(QString customMethodMessage READ customMethodMessage CONSTANT)
  Q_PROPERTY(QString customMethodPlaceholder READ customMethodPlaceholder CONSTANT)
  Q_PROPERTY(QString useTitle READ useTitle CONSTANT)
  Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
  Q_PROPERTY(ComposerVariables* variables READ variables CONSTANT)
  Q_PROPERTY(PairTableModel* params READ params CONSTANT)
  Q_PROPERTY(PairTableModel* headers READ headers CONSTANT)
  Q_PROPERTY(ComposerAuthEditorModel* auth READ auth CONSTANT)
  Q_PROPERTY(ComposerBodyEditorModel* body READ body CONSTANT)
  Q_PROPERTY(ComposerChecksEditorModel* checks READ checks CONSTANT)
  Q_PROPERTY(ComposerSettingsPaneModel* settings READ settings CONSTANT)

 public:
  // `defaults` keeps the recent custom methods (none: they last as long as the editor).
  ComposerRequestEditorModel(ComposerStore* store, FilePickerPtr picker, UserDefaultsPtr defaults,
                             QLocale locale = QLocale(), QObject* parent = nullptr);

  bool hasBreadcrumb() const { return state_.collection.has_value(); }
  QString collectionName() const { return qs(state_.collection.value_or("")); }
  QString folderName() const { return qs(state_.folder.value_or("")); }
  QString name() const { return qs(draft().name); }
  QString namePlaceholder() const { return QStringLiteral("Name"); }
  QString captureBadge() const;
  QString saveBadge() const { return qs(state_.saveBadge.value_or("")); }
  bool saveEnabled() const { return !state_.saved; }
  QString saveTitle() const { return QStringLiteral("Save"); }
  QString saveHelp() const { return QStringLiteral("Save to the collection (Ctrl S)"); }
  QString methodBadge() const { return qs(methodBadgeText(draft())); }
  QString methodHelp() const { return QStringLiteral("Method or request type"); }
  // {title, separatorBefore} per item: the standard methods, the recent custom ones, "Custom...",
  // "GraphQL", "WebSocket", "gRPC (not supported yet)".
  QVariantList methodItems() const;
  QString url() const { return qs(draft().url); }
  QString urlPlaceholder() const { return qs(corvane::urlPlaceholder(draft().kind)); }
  SendControl sendControl() const { return state_.send; }
  QString sendTitle() const;
  bool sendEnabled() const { return state_.send != SendControl::Send || draft().kind != ComposerRequestKind::grpc; }
  QString sendHelp() const { return QStringLiteral("Send (Ctrl Return)"); }
  QString sendKeys() const { return QStringLiteral("Ctrl Return"); }
  bool followRedirects() const { return draft().options.followRedirects; }
  bool shareCookies() const { return draft().options.shareCookies; }
  QString timeoutText() const;
  QString followRedirectsTitle() const { return QStringLiteral("Follow redirects"); }
  QString shareCookiesTitle() const { return QStringLiteral("Share Corvane's cookies"); }
  QString timeoutTitle() const { return QStringLiteral("Timeout"); }
  QString timeoutPlaceholder() const { return QStringLiteral("30"); }
  QString timeoutUnit() const { return QStringLiteral("s"); }
  QString trafficLine() const { return QStringLiteral("Sent by Corvane itself, not captured by Inspector"); }
  QString trafficHelp() const;
  // {tab, title} per tab of the strip, afresh for each draft.
  QVariantList tabs() const;
  int tab() const { return static_cast<int>(tab_); }
  Content content() const;
  QString unsupportedTitle() const { return QStringLiteral("gRPC is not supported yet"); }
  QString unsupportedLine() const {
    return QStringLiteral("Composer sends HTTP, GraphQL and WebSocket requests for now.");
  }
  bool customMethodOpen() const { return customMethodOpen_; }
  QString customMethodText() const { return customMethodText_; }
  QString customMethodTitle() const { return QStringLiteral("Custom method"); }
  QString customMethodMessage() const {
    return QStringLiteral(
        "Any HTTP method name, sent as typed. Letters, digits and ! # $ % & ' * + - . ^ _ ` | ~ only.");
  }
  QString customMethodPlaceholder() const { return QStringLiteral("PURGE, PROPFIND, LIST"); }
  QString useTitle() const { return QStringLiteral("Use"); }
  QString cancelTitle() const { return QStringLiteral("Cancel"); }
  ComposerVariables* variables() const { return variables_; }
  PairTableModel* params() const { return params_; }
  PairTableModel* headers() const { return headers_; }
  ComposerAuthEditorModel* auth() const { return auth_; }
  ComposerBodyEditorModel* body() const { return body_; }
  ComposerChecksEditorModel* checks() const { return checks_; }
  ComposerSettingsPaneModel* settings() const { return settings_; }

  Q_INVOKABLE void selectTab(int tab);
  Q_INVOKABLE void setName(const QString& name);
  // Typing or pasting into the URL field; a pasted curl command becomes the draft.
  Q_INVOKABLE void setUrl(const QString& url);
  Q_INVOKABLE void chooseMethodItem(int index);
  Q_INVOKABLE void setCustomMethodText(const QString& text);
  // "Use": an accepted name becomes the method and the newest recent one; a refused one changes
  // nothing. Either closes the dialog.
  Q_INVOKABLE void useCustomMethod();
  Q_INVOKABLE void cancelCustomMethod();
  Q_INVOKABLE void setFollowRedirects(bool on);
  Q_INVOKABLE void setShareCookies(bool on);
  Q_INVOKABLE void setTimeoutText(const QString& text);
  // The send control's button.
  Q_INVOKABLE void pressSend();
  // Return in the URL field: the store sends whatever the kind (it refuses gRPC itself).
  Q_INVOKABLE void submitUrl();
  Q_INVOKABLE void sendKey();
  Q_INVOKABLE void cancelKey();
  Q_INVOKABLE void save();
  Q_INVOKABLE void newRequest();

 Q_SIGNALS:
  void changed();
  void tabChanged();
  void contentChanged();
  void methodItemsChanged();
  void customMethodChanged();

 private:
  struct State {
    std::optional<std::string> collection;
    std::optional<std::string> folder;
    std::optional<std::string> saveBadge;
    bool saved = false;
    SendControl send = SendControl::Send;
    bool operator==(const State&) const = default;
  };
  static QString qs(const std::string& text) { return QString::fromStdString(text); }
  const ComposerRequest& draft() const;
  State stateNow() const;
  void draftChanged();
  void refresh();
  void rebuildVariables();
  std::vector<std::string> recentMethods() const;
  void setMethod(ComposerRequestKind kind, const std::string& method);

  QPointer<ComposerStore> store_;
  UserDefaultsPtr defaults_;
  std::string recentInMemory_;
  QLocale locale_;
  ComposerVariables* variables_ = nullptr;
  PairTableModel* params_ = nullptr;
  PairTableModel* headers_ = nullptr;
  ComposerAuthEditorModel* auth_ = nullptr;
  ComposerBodyEditorModel* body_ = nullptr;
  ComposerChecksEditorModel* checks_ = nullptr;
  ComposerSettingsPaneModel* settings_ = nullptr;
  State state_;
  EditorTab tab_ = EditorTab::params;
  Content content_ = Content::Params;
  std::string lastUrl_;
  bool customMethodOpen_ = false;
  QString customMethodText_;
};

}  // namespace corvane
