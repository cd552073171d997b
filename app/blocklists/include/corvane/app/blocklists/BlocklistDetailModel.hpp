#pragma once
// The model of the blocklist module's page (BlocklistDetail.qml): the centre's state as texts and
// rows, and one centre call per control. Its own state is only the custom domain being typed.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "corvane/app/blocklists/BlocklistCenter.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class BlocklistDetailModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the main window.")
  Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
  Q_PROPERTY(bool updating READ updating NOTIFY changed)
  // [{ key, id, name, symbol, enabled, updating, detail, toggleLabel }], keyed by the list's id:
  // an update's progress or a switch changes that row where it is.
  Q_PROPERTY(corvane::KeyedListModel* lists READ lists CONSTANT)
  Q_PROPERTY(QString query READ query NOTIFY changed)
  Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
  Q_PROPERTY(QString verdictText READ verdictText NOTIFY changed)
  Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
  // The verdict line: red while the list blocks this host.
  Q_PROPERTY(corvane::tones::Tone verdictTone READ verdictTone NOTIFY changed)
  // [{ key, domain, source }]; none without a result.
  Q_PROPERTY(corvane::KeyedListModel* matches READ matches CONSTANT)
  Q_PROPERTY(QStringList custom READ custom NOTIFY changed)
  Q_PROPERTY(QString customDraft READ customDraft NOTIFY changed)
  Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
  Q_PROPERTY(bool autoUpdate READ autoUpdate NOTIFY changed)
  Q_PROPERTY(bool usesInstalledData READ usesInstalledData NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(QStringList attributions READ attributions NOTIFY changed)
  Q_PROPERTY(QString removeSymbol READ removeSymbol CONSTANT)

 public:
  explicit BlocklistDetailModel(BlocklistCenter* center, QObject* parent = nullptr);

  QString headerText() const;
  bool updating() const;
  KeyedListModel* lists() { return &lists_; }
  QString query() const;
  bool hasResult() const;
  QString verdictText() const;
  bool blocked() const;
  Tone verdictTone() const { return blocked() ? Tone::Red : Tone::Secondary; }
  KeyedListModel* matches() { return &matches_; }
  QStringList custom() const;
  QString customDraft() const { return customDraft_; }
  bool canAdd() const;
  bool autoUpdate() const;
  bool usesInstalledData() const;
  QString errorText() const;
  QStringList attributions() const;
  QString removeSymbol() const;

  Q_INVOKABLE void setEnabled(const QString& id, bool on);
  Q_INVOKABLE void updateAll();
  Q_INVOKABLE void setQuery(const QString& text);
  Q_INVOKABLE void setCustomDraft(const QString& text);
  // Adds the draft; clears it when the centre took it.
  Q_INVOKABLE void addCustom();
  Q_INVOKABLE void removeCustom(const QString& domain);
  Q_INVOKABLE void setAutoUpdate(bool on);

  // The icon of a list: its own symbol where the kit has it, else one of the same meaning.
  static QString symbolFor(const BlocklistSource& source);

 Q_SIGNALS:
  void changed();

 private:
  void rebuildRows();

  QPointer<BlocklistCenter> center_;
  QString customDraft_;
  KeyedMapRows lists_{{"key", "id", "name", "symbol", "enabled", "symbolTone", "updating", "detail", "toggleLabel"}};
  KeyedMapRows matches_{{"key", "domain", "source"}};
};

}  // namespace corvane
