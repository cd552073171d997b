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
#include "corvane/app/modules/SceneProfilesManager.hpp"

namespace corvane {

struct ProfileRow {
  QString id, name, symbol, stance, prompt, summary, missing;
  bool blocklist = false, inbound = false, dataBudget = false, inEffect = false, expanded = false;
  QStringList differing, changes;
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
  Q_PROPERTY(QStringList columnTitles READ columnTitles CONSTANT)
  Q_PROPERTY(QStringList columnKeys READ columnKeys CONSTANT)
  Q_PROPERTY(corvane::ProfileRowsModel* rows READ rows CONSTANT)
  Q_PROPERTY(QString nowHeading READ nowHeading CONSTANT)
  Q_PROPERTY(QString nowTitle READ nowTitle NOTIFY changed)
  Q_PROPERTY(QString nowSymbol READ nowSymbol NOTIFY changed)
  Q_PROPERTY(QString nowSummary READ nowSummary NOTIFY changed)
  Q_PROPERTY(bool nowCustom READ nowCustom NOTIFY changed)
  // The line of what is in effect: quiet for a custom set-up, the accent for a profile.
  Q_PROPERTY(int nowTone READ nowTone NOTIFY changed)
  Q_PROPERTY(QString nowNote READ nowNote NOTIFY changed)
  Q_PROPERTY(QString saveOffer READ saveOffer CONSTANT)
  Q_PROPERTY(bool saving READ saving NOTIFY changed)
  Q_PROPERTY(QString saveName READ saveName WRITE setSaveName NOTIFY changed)
  Q_PROPERTY(QString savePlaceholder READ savePlaceholder NOTIFY changed)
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
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
  Q_PROPERTY(QString onWord READ onWord CONSTANT)
  Q_PROPERTY(QString offWord READ offWord CONSTANT)
  Q_PROPERTY(bool confirming READ confirming NOTIFY changed)
  Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY changed)
  Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY changed)
  Q_PROPERTY(QString confirmButton READ confirmButton NOTIFY changed)
  Q_PROPERTY(QString cancelButton READ cancelButton CONSTANT)

 public:
  SceneProfilesSectionModel(SceneProfilesManager* profiles, ModuleManager* modules, FilterSettingsState* rules,
                            QObject* parent = nullptr);

  QString title() const { return QStringLiteral("Profiles"); }
  QStringList columnTitles() const;
  QStringList columnKeys() const;
  // A value column's width against the others: the stance holds the longest words ("New
  // connections", "Travel Mode"), the prompt's time the shortest. 1 for a key that is no column.
  static double columnWeight(ProfileColumn column);
  Q_INVOKABLE double columnWeight(const QString& key) const;
  ProfileRowsModel* rows() { return &rows_; }
  QString nowHeading() const { return QStringLiteral("In effect now"); }
  QString nowTitle() const;
  QString nowSymbol() const;
  QString nowSummary() const;
  bool nowCustom() const;
  int nowTone() const { return static_cast<int>(nowCustom() ? Tone::Secondary : Tone::Accent); }
  QString nowNote() const;
  QString saveOffer() const { return QStringLiteral("Save as Profile…"); }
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
  QString savePlaceholder() const;
  QString saveTitle() const { return QStringLiteral("Save"); }
  QString saveFormTitle() const { return QStringLiteral("Save the current setup"); }
  QString saveFormNote() const;
  QString switchTitle() const { return QStringLiteral("Switch"); }
  QString inEffectTitle() const { return QStringLiteral("In effect"); }
  QString overwriteTitle() const { return QStringLiteral("Update to Current Setup"); }
  QString deleteTitle() const { return QStringLiteral("Delete"); }
  QString restoreTitle() const { return QStringLiteral("Restore Default Profiles"); }
  QString emptyText() const { return QStringLiteral("No profiles. Save the current setup, or restore the defaults."); }
  QString onWord() const { return QStringLiteral("On"); }
  QString offWord() const { return QStringLiteral("Off"); }
  bool confirming() const { return confirmation_.has_value(); }
  QString confirmTitle() const;
  QString confirmMessage() const;
  QString confirmButton() const;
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
  };
  QString profileName(const std::optional<Uuid>& id) const;

  QPointer<SceneProfilesManager> profiles_;
  QPointer<ModuleManager> modules_;
  QPointer<FilterSettingsState> rules_;
  ProfileRowsModel rows_;
  std::optional<Uuid> expanded_;
  bool saving_ = false;
  QString saveName_;
  QString saveSymbol_ = QStringLiteral("square.stack.3d.up");
  std::optional<Confirmation> confirmation_;
};

// The quoted name of a profile, a double quote inside it shown as \".
QString quotedName(const std::string& name);

}  // namespace corvane
