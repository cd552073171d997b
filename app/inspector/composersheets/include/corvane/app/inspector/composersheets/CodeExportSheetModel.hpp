#pragma once
// The code export sheet: the Composer's draft written as a short program in one of five
// languages, for the user to copy. The language and "Keep {{variables}}" are kept in the user's
// settings across sheets and launches; "Include secret" starts off each time the sheet is made and
// is offered only for a draft with authentication while variables are resolved. The code follows
// the draft, its variables, its secret (read from where the store keeps secrets, which may take a
// moment) and the three choices at once; nothing is cached. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/app/inspector/composer/CodeExport.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/panes/PaneLater.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

inline constexpr std::string_view codeLanguageKey = "corvane.composer.codeLanguage";
inline constexpr std::string_view exportKeepVariablesKey = "corvane.composer.exportKeepVariables";

namespace CodeExportSheet {
// The tab strip's label of each language, in the strip's order.
std::string_view languageTitle(CodeExport::Language language);
// What the code area shows when the draft cannot be prepared.
inline constexpr std::string_view unpreparedText = "The request cannot be prepared. Check the URL and files.";
// What it shows while the secret to include is being read (the keyring may ask to be unlocked).
inline constexpr std::string_view readingSecretText = "Reading the stored secret...";
}  // namespace CodeExportSheet

class CodeExportSheetModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The Composer tab makes its sheets' models.")
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(int width READ width CONSTANT)
  Q_PROPERTY(int height READ height CONSTANT)
  // {tab, title} per language, in order; `tab` is the language's place.
  Q_PROPERTY(QVariantList languages READ languages CONSTANT)
  Q_PROPERTY(int language READ languageIndex NOTIFY changed)
  Q_PROPERTY(QString code READ code NOTIFY changed)
  // The draft could be prepared: the code is real and "Copy" works.
  Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
  // The sentence under the code ("" and hidden when the secret is in the code or there is none).
  Q_PROPERTY(QString note READ note NOTIFY changed)
  Q_PROPERTY(bool showsNote READ showsNote NOTIFY changed)
  Q_PROPERTY(bool keepVariables READ keepVariables WRITE setKeepVariables NOTIFY changed)
  Q_PROPERTY(bool includeSecrets READ includeSecrets WRITE setIncludeSecrets NOTIFY changed)
  Q_PROPERTY(bool showsIncludeSecret READ showsIncludeSecret NOTIFY changed)
  Q_PROPERTY(QString keepTitle READ keepTitle CONSTANT)
  Q_PROPERTY(QString keepHelp READ keepHelp CONSTANT)
  Q_PROPERTY(QString includeTitle READ includeTitle CONSTANT)
  Q_PROPERTY(QString includeHelp READ includeHelp CONSTANT)
  Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY copiedChanged)
  Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)

 public:
  // `later` runs the copy button's reset; tests give their own.
  CodeExportSheetModel(ComposerStore* store, UserDefaultsPtr defaults, PaneLater later = {}, QObject* parent = nullptr);

  QString title() const;
  int width() const { return 760; }
  int height() const { return 540; }
  QVariantList languages() const;
  CodeExport::Language language() const { return language_; }
  int languageIndex() const;
  QString code() const { return code_; }
  bool canCopy() const { return input_.has_value(); }
  QString note() const { return note_; }
  bool showsNote() const { return !note_.isEmpty(); }
  bool keepVariables() const { return keepVariables_; }
  void setKeepVariables(bool keep);
  bool includeSecrets() const { return includeSecrets_; }
  void setIncludeSecrets(bool include);
  bool showsIncludeSecret() const;
  QString keepTitle() const { return QStringLiteral("Keep {{variables}}"); }
  QString keepHelp() const;
  QString includeTitle() const { return QStringLiteral("Include secret"); }
  QString includeHelp() const;
  QString copyTitle() const { return copied() ? QStringLiteral("Copied") : QStringLiteral("Copy"); }
  bool copied() const { return copied_.shown(); }
  const std::optional<CodeExport::Input>& input() const { return input_; }

  Q_INVOKABLE void selectLanguage(int index);
  void setLanguage(CodeExport::Language language);
  // The code on the clipboard; the button reads "Copied" for 1.5 s after each copy.
  Q_INVOKABLE void copy();

  // Builds the input, the code and the note again from the store.
  void refresh();

 Q_SIGNALS:
  void changed();
  void copiedChanged();

 private:
  QPointer<ComposerStore> store_;
  UserDefaultsPtr defaults_;
  PaneLater later_;
  CodeExport::Language language_ = CodeExport::Language::curl;
  bool keepVariables_ = false;
  bool includeSecrets_ = false;
  std::optional<CodeExport::Input> input_;
  QString code_;
  QString note_;
  CopiedWord copied_{[this] { Q_EMIT copiedChanged(); }};
};

}  // namespace corvane
