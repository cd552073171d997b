#pragma once
// The Profiles section: the table of saved profiles (each row its values, the marks of the columns
// where it differs from now, whether it is in effect, and when expanded its summary and what
// switching would change), the "in effect now" panel with its offer to save a custom set-up, the
// save form, and the confirmations before an overwrite, a deletion or a restore of the defaults.
// The views only show and report; the requests go to the scene-profiles manager. Main thread.

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/modules/ProfileTableTexts.hpp"
#include "corvane/app/modules/SceneProfilesManager.hpp"

namespace corvane {

struct ProfileRow {
  // `summary` is the details' description: the stance sentence and the profile's summary;
  // `missing` the profile cell's warning, `missingNotice` the details' sentence.
  QString id, name, symbol, stance, prompt, summary, missing, missingNotice;
  bool blocklist = false, inbound = false, dataBudget = false, inEffect = false, expanded = false;
  // The stance tag's Verdict: deny for Travel Mode.
  int stanceVerdict = 0;
  // Empty for the profile in effect.
  QStringList differing, changes;
  // The module cells, each {key, on, text, dotTone, textTone, spoken, missing, tip}, in column order.
  QVariantList moduleCells;
  // The Switch button's count ("" for none), tooltip and spoken value.
  QString switchCount, switchHint, switchValue;
  // The details' grid, each {label, value, monospaced}.
  QVariantList detailRows;
  bool operator==(const ProfileRow&) const = default;
};

// Keyed by id: rows are inserted, removed, moved or changed, never the whole list reset.
class ProfileRowsModel : public KeyedRowList<ProfileRow, QString> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Profiles section's model.")

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    NameRole,
    SymbolRole,
    StanceRole,
    BlocklistRole,
    InboundRole,
    DataBudgetRole,
    PromptRole,
    DifferingRole,  // the column names that differ from now
    InEffectRole,
    ExpandedRole,
    SummaryRole,
    ChangesRole,
    MissingRole,
    // The profile in effect: on the selection fill, its symbol in the accent.
    FillRole,
    SymbolToneRole,
    MissingNoticeRole,
    ModuleCellsRole,
    SwitchCountRole,
    SwitchHintRole,
    SwitchValueRole,
    DetailRowsRole,
    // The overwrite button: off for the profile in effect, which already matches; its tooltip.
    OverwriteEnabledRole,
    OverwriteTipRole,
    // The chevron's tooltip and spoken label.
    ChevronTipRole,
    ChevronLabelRole,
    StanceVerdictRole,
    // "Switch to " and the name, the Switch button's spoken label.
    SwitchLabelRole,
  };
  using Row = ProfileRow;

  using KeyedRowList::KeyedRowList;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  QString keyOf(const Row& row) const override { return row.id; }
  bool sameContent(const Row& a, const Row& b) const override { return a == b; }
};

class SceneProfilesSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the application's main window model.")
  Q_PROPERTY(QString title READ title CONSTANT)
  // "N saved", beside the title.
  Q_PROPERTY(QString savedCount READ savedCount NOTIFY changed)
  Q_PROPERTY(QString intro READ intro CONSTANT)
  Q_PROPERTY(QStringList columnTitles READ columnTitles NOTIFY changed)
  Q_PROPERTY(corvane::ProfileRowsModel* rows READ rows CONSTANT)
  // The table's layout, from the width the view reports (reportWidth).
  Q_PROPERTY(bool showsPrompt READ showsPrompt NOTIFY changed)
  Q_PROPERTY(double columnSpacing READ columnSpacing NOTIFY changed)
  Q_PROPERTY(double stanceWidth READ stanceWidth NOTIFY changed)
  Q_PROPERTY(double moduleWidth READ moduleWidth NOTIFY changed)
  Q_PROPERTY(double budgetWidth READ budgetWidth NOTIFY changed)
  Q_PROPERTY(double actionWidth READ actionWidth NOTIFY changed)
  Q_PROPERTY(double profileMinimum READ profileMinimum CONSTANT)
  Q_PROPERTY(double promptWidth READ promptWidth CONSTANT)
  Q_PROPERTY(double chevronWidth READ chevronWidth CONSTANT)
  Q_PROPERTY(QString nowHeading READ nowHeading CONSTANT)
  Q_PROPERTY(QString nowTitle READ nowTitle NOTIFY changed)
  Q_PROPERTY(QString nowSymbol READ nowSymbol NOTIFY changed)
  Q_PROPERTY(QString nowSummary READ nowSummary NOTIFY changed)
  Q_PROPERTY(bool nowCustom READ nowCustom NOTIFY changed)
  // The tag of what is in effect: its title and Verdict (deny for Travel Mode).
  Q_PROPERTY(QString nowStance READ nowStance NOTIFY changed)
  Q_PROPERTY(int nowStanceVerdict READ nowStanceVerdict NOTIFY changed)
  // The line of what is in effect: quiet for a custom set-up, the accent for a profile.
  Q_PROPERTY(corvane::tones::Tone nowTone READ nowTone NOTIFY changed)
  // For a custom set-up, what to do about it; empty while a profile is in effect.
  Q_PROPERTY(QString nowNote READ nowNote NOTIFY changed)
  // Network Lock cuts everything whichever profile is in effect: its strip, while it is on.
  Q_PROPERTY(bool networkLockOn READ networkLockOn NOTIFY changed)
  Q_PROPERTY(QString networkLockText READ networkLockText CONSTANT)
  // The save button: prominent for a custom set-up, plain beside a profile in effect.
  Q_PROPERTY(QString saveOffer READ saveOffer NOTIFY changed)
  Q_PROPERTY(bool saveOfferProminent READ saveOfferProminent NOTIFY changed)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  Q_PROPERTY(QString saveName READ saveName WRITE setSaveName NOTIFY changed)
  Q_PROPERTY(QString savePlaceholder READ savePlaceholder CONSTANT)
  Q_PROPERTY(QString saveSymbol READ saveSymbol WRITE setSaveSymbol NOTIFY changed)
  Q_PROPERTY(QVariantList symbolChoices READ symbolChoices CONSTANT)
  Q_PROPERTY(QString symbolLabel READ symbolLabel CONSTANT)
  Q_PROPERTY(QString renameLabel READ renameLabel CONSTANT)
  Q_PROPERTY(QString renamePlaceholder READ renamePlaceholder CONSTANT)
  Q_PROPERTY(QString saveTitle READ saveTitle CONSTANT)
  Q_PROPERTY(QString saveFormTitle READ saveFormTitle CONSTANT)
  Q_PROPERTY(QString saveFormNote READ saveFormNote NOTIFY changed)
  Q_PROPERTY(QString switchTitle READ switchTitle CONSTANT)
  Q_PROPERTY(QString inEffectTitle READ inEffectTitle CONSTANT)
  Q_PROPERTY(QString overwriteTitle READ overwriteTitle CONSTANT)
  Q_PROPERTY(QString deleteTitle READ deleteTitle CONSTANT)
  Q_PROPERTY(QString restoreTitle READ restoreTitle CONSTANT)
  Q_PROPERTY(QString savedTitle READ savedTitle CONSTANT)
  Q_PROPERTY(QString legendText READ legendText CONSTANT)
  Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
  Q_PROPERTY(QString changesCaption READ changesCaption CONSTANT)
  Q_PROPERTY(QString noChangesText READ noChangesText CONSTANT)
  Q_PROPERTY(QString noteTitle READ noteTitle CONSTANT)
  Q_PROPERTY(QString noteText READ noteText CONSTANT)
  Q_PROPERTY(QString footerText READ footerText CONSTANT)
  Q_PROPERTY(QString onWord READ onWord CONSTANT)
  Q_PROPERTY(QString offWord READ offWord CONSTANT)
  Q_PROPERTY(bool confirming READ confirming NOTIFY changed)
  Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
  Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY changed)
  Q_PROPERTY(QString confirmButton READ confirmButton NOTIFY changed)
  // The restore and delete confirmations are destructive; the overwrite is not.
  Q_PROPERTY(bool confirmDestructive READ confirmDestructive NOTIFY changed)
  Q_PROPERTY(QString cancelButton READ cancelButton CONSTANT)

 public:
  SceneProfilesSectionModel(SceneProfilesManager* profiles, ModuleManager* modules, FilterSettingsState* rules,
                            QObject* parent = nullptr);

  QString title() const { return QStringLiteral("Profiles"); }
  QString savedCount() const;
  QString intro() const {
    return QStringLiteral(
        "A profile is a saved firewall setup: how new connections are treated and which of three modules run. "
        "Switch to one and Corvane applies it at once.");
  }
  QStringList columnTitles() const;
  ProfileRowsModel* rows() { return &rows_; }
  // The content column's width as the view measures it; picks the narrow or the wide table.
  Q_INVOKABLE void reportWidth(double width);
  const ProfileTableLayout& layout() const { return layout_; }
  bool showsPrompt() const { return layout_.showsPrompt; }
  double columnSpacing() const { return layout_.spacing; }
  double stanceWidth() const { return layout_.stance; }
  double moduleWidth() const { return layout_.module; }
  double budgetWidth() const { return layout_.budget; }
  double actionWidth() const { return layout_.action; }
  double profileMinimum() const { return profileColumnMinimum; }
  double promptWidth() const { return profilePromptWidth; }
  double chevronWidth() const { return profileChevronWidth; }
  QString nowHeading() const { return QStringLiteral("In effect now"); }
  QString nowTitle() const;
  QString nowSymbol() const;
  QString nowSummary() const;
  bool nowCustom() const;
  QString nowStance() const;
  int nowStanceVerdict() const;
  Tone nowTone() const { return nowCustom() ? Tone::Secondary : Tone::Accent; }
  QString nowNote() const;
  bool networkLockOn() const;
  QString networkLockText() const {
    return QStringLiteral(
        "Network Lock is on and cuts all traffic, whichever profile is in effect. Profiles never turn it on or off.");
  }
  QString saveOffer() const;
  bool saveOfferProminent() const { return nowCustom(); }
  bool saving() const { return saving_; }
  QString saveName() const { return saveName_; }
  void setSaveName(const QString& name);
  // The symbol the form saves with; a new form starts at the generic one.
  QString saveSymbol() const { return saveSymbol_; }
  void setSaveSymbol(const QString& symbol);
  // The twelve symbols a profile can take, each {symbol, name}, in the picker's order.
  QVariantList symbolChoices() const;
  QString symbolLabel() const { return QStringLiteral("Symbol"); }
  QString renameLabel() const { return QStringLiteral("Profile name"); }
  QString renamePlaceholder() const { return QStringLiteral("Name"); }
  QString savePlaceholder() const { return QStringLiteral("Profile name"); }
  QString saveTitle() const { return QStringLiteral("Save Profile"); }
  QString saveFormTitle() const { return QStringLiteral("Save current setup as a profile"); }
  QString saveFormNote() const;
  QString switchTitle() const { return QStringLiteral("Switch"); }
  QString inEffectTitle() const { return QStringLiteral("In effect"); }
  QString overwriteTitle() const { return QStringLiteral("Overwrite with Current Setup..."); }
  QString deleteTitle() const { return QStringLiteral("Delete..."); }
  QString restoreTitle() const { return QStringLiteral("Restore Default Profiles..."); }
  QString savedTitle() const { return QStringLiteral("Saved profiles"); }
  QString legendText() const { return QStringLiteral("underlined values differ from the setup in effect now"); }
  QString emptyTitle() const { return QStringLiteral("No saved profiles"); }
  QString emptyText() const {
    return QStringLiteral("Save the setup you have now as a profile, or restore the four that ship with Corvane.");
  }
  QString changesCaption() const { return QStringLiteral("Switching now would change"); }
  QString noChangesText() const { return QStringLiteral("Nothing you would notice. Only internal values differ."); }
  QString noteTitle() const { return QStringLiteral("Profiles leave these alone"); }
  QString noteText() const {
    return QStringLiteral(
        "Network Lock, your rules, VPN Kill Switch, Public Wi-Fi Guard, Process Guard and Terminal Monitor stay "
        "exactly as they are when you switch.");
  }
  QString footerText() const {
    return QStringLiteral(
        "A profile stays in effect until you change a setting it covers. After that you are in a custom setup "
        "until you switch again.");
  }
  QString onWord() const { return QStringLiteral("On"); }
  QString offWord() const { return QStringLiteral("Off"); }
  bool confirming() const { return confirmation_.has_value(); }
  QString confirmTitle() const;
  QString confirmMessage() const;
  QString confirmButton() const;
  bool confirmDestructive() const { return confirmation_ && confirmation_->ask != Ask::overwrite; }
  QString cancelButton() const { return QStringLiteral("Cancel"); }

  Q_INVOKABLE void apply(const QString& id);
  Q_INVOKABLE void toggleExpanded(const QString& id);
  Q_INVOKABLE void openSave();
  Q_INVOKABLE void save();
  Q_INVOKABLE void cancelSave();
  Q_INVOKABLE void rename(const QString& id, const QString& name);
  // Ends an edit of the rename field (Return, or the focus leaving it): a new, non-blank name goes
  // to the manager trimmed; a blank field gets the stored name back. Gives the field's text.
  Q_INVOKABLE QString commitRename(const QString& id, const QString& typed);
  // Picking a symbol, also the one already chosen: the manager keeps an unchanged one as it is.
  Q_INVOKABLE void setSymbol(const QString& id, const QString& symbol);
  Q_INVOKABLE void askOverwrite(const QString& id);
  Q_INVOKABLE void askDelete(const QString& id);
  Q_INVOKABLE void askRestore();
  Q_INVOKABLE void confirm();
  Q_INVOKABLE void cancelConfirmation();

  void refresh();

 Q_SIGNALS:
  void changed();

 private:
  enum class Ask { overwrite, remove, restore };
  struct Confirmation {
    Ask ask;
    std::optional<Uuid> id;
    // The profile's name as it was when the user asked.
    QString name;
  };

  QPointer<SceneProfilesManager> profiles_;
  QPointer<ModuleManager> modules_;
  QPointer<FilterSettingsState> rules_;
  ProfileRowsModel rows_;
  std::optional<Uuid> expanded_;
  bool saving_ = false;
  QString saveName_;
  QString saveSymbol_ = QStringLiteral("square.stack.3d.up");
  std::optional<Confirmation> confirmation_;
  ProfileTableLayout layout_ = profileTableLayout(900);
};

}  // namespace corvane
