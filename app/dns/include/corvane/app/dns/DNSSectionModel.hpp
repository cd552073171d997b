#pragma once
// The DNS section's view model over the DNS centre: three panes switched by tabs (the query log,
// the resolvers, the hosts block), the "Queries / min" figure and the counters that filter the log
// by result, and the helper's banner with its install button while the helper is not enabled. In
// simple mode the log rows leave out the record type, the server and the answers. The log's rows
// are recomputed at most once per frame after a burst of lookups (flush() for tests). Its own state
// is the pane, the filters and the mode; everything else is the centre's. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <memory>

#include "corvane/app/dns/DNSCenter.hpp"
#include "corvane/app/dns/DNSSectionTexts.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class DNSSectionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The main window makes the DNS section's model.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(Pane pane READ pane NOTIFY paneChanged)
  // [{pane, title}] in tab order.
  Q_PROPERTY(QVariantList panes READ panes CONSTANT)
  Q_PROPERTY(bool geekMode READ geekMode NOTIFY modeChanged)
  // {key, id, value, title, detail, tint, selected, actionable}: "perMinute" first, then the
  // filters; every log change updates the cells in place.
  Q_PROPERTY(corvane::KeyedListModel* counters READ counters CONSTANT)
  Q_PROPERTY(QString queriesPerMinute READ queriesPerMinute NOTIFY logChanged)

  Q_PROPERTY(bool helperBannerVisible READ helperBannerVisible NOTIFY helperChanged)
  Q_PROPERTY(QString helperBannerText READ helperBannerText NOTIFY helperChanged)
  Q_PROPERTY(bool installHelperVisible READ installHelperVisible NOTIFY helperChanged)
  Q_PROPERTY(bool installHelperEnabled READ installHelperEnabled NOTIFY helperChanged)
  Q_PROPERTY(QString installHelperLabel READ installHelperLabel NOTIFY helperChanged)

  // Rows {key, name, type, program, result, resultTone, answers, resolver}, newest first.
  Q_PROPERTY(corvane::KeyedListModel* logRows READ logRows CONSTANT)
  Q_PROPERTY(bool logEmpty READ logEmpty NOTIFY logChanged)
  Q_PROPERTY(QString logEmptyText READ logEmptyText NOTIFY logChanged)
  Q_PROPERTY(QString filterText READ filterText NOTIFY logChanged)
  Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder CONSTANT)
  Q_PROPERTY(QString pauseLabel READ pauseLabel NOTIFY logChanged)
  Q_PROPERTY(QString clearLabel READ clearLabel CONSTANT)

  // {key, name, detail, servers}.
  Q_PROPERTY(corvane::KeyedListModel* resolverRows READ resolverRows CONSTANT)
  Q_PROPERTY(QString inEffectTitle READ inEffectTitle CONSTANT)
  Q_PROPERTY(QString inEffectEmptyText READ inEffectEmptyText CONSTANT)
  Q_PROPERTY(QString globalTitle READ globalTitle CONSTANT)
  Q_PROPERTY(QString globalServers READ globalServers NOTIFY resolversChanged)
  Q_PROPERTY(QString choiceTitle READ choiceTitle CONSTANT)
  Q_PROPERTY(QStringList presetTitles READ presetTitles CONSTANT)
  Q_PROPERTY(int presetIndex READ presetIndex NOTIFY resolversChanged)
  Q_PROPERTY(QString presetTitle READ presetTitle NOTIFY resolversChanged)
  Q_PROPERTY(bool customVisible READ customVisible NOTIFY resolversChanged)
  Q_PROPERTY(QString customServers READ customServers NOTIFY resolversChanged)
  Q_PROPERTY(QString customPlaceholder READ customPlaceholder CONSTANT)
  Q_PROPERTY(QString applyLabel READ applyLabel CONSTANT)
  Q_PROPERTY(QString restoreLabel READ restoreLabel CONSTANT)
  Q_PROPERTY(bool helperActionsEnabled READ helperActionsEnabled NOTIFY helperChanged)
  Q_PROPERTY(bool resolverNoticeVisible READ resolverNoticeVisible NOTIFY resolversChanged)
  Q_PROPERTY(QString resolverNotice READ resolverNotice NOTIFY resolversChanged)
  Q_PROPERTY(corvane::tones::Tone resolverNoticeTone READ resolverNoticeTone NOTIFY resolversChanged)

  // {key, index, address, names, enabled}: the Corvane block's entries as the draft holds them.
  // The key is the entry's address and names (with a count for repeats), so switching an entry
  // on or off, or removing another, leaves its row where it is.
  Q_PROPERTY(corvane::KeyedListModel* hostsRows READ hostsRows CONSTANT)
  Q_PROPERTY(QString hostsTitle READ hostsTitle CONSTANT)
  Q_PROPERTY(QString hostsEmptyText READ hostsEmptyText CONSTANT)
  Q_PROPERTY(QString addressPlaceholder READ addressPlaceholder CONSTANT)
  Q_PROPERTY(QString namesPlaceholder READ namesPlaceholder CONSTANT)
  Q_PROPERTY(QString addLabel READ addLabel CONSTANT)
  Q_PROPERTY(QString removeLabel READ removeLabel CONSTANT)
  Q_PROPERTY(QString discardLabel READ discardLabel CONSTANT)
  Q_PROPERTY(QString pendingText READ pendingText NOTIFY hostsChanged)
  Q_PROPERTY(bool hostsPending READ hostsPending NOTIFY hostsChanged)
  Q_PROPERTY(bool hostsNoticeVisible READ hostsNoticeVisible NOTIFY hostsChanged)
  Q_PROPERTY(QString hostsNotice READ hostsNotice NOTIFY hostsChanged)
  Q_PROPERTY(corvane::tones::Tone hostsNoticeTone READ hostsNoticeTone NOTIFY hostsChanged)

 public:
  enum Pane { LogPane, ResolversPane, HostsPane };
  Q_ENUM(Pane)

  DNSSectionModel(DNSCenter* center, ClockPtr clock, QObject* parent = nullptr);

  QString title() const;
  Pane pane() const { return pane_; }
  QVariantList panes() const;
  bool geekMode() const { return geek_; }
  void setGeekMode(bool geek);
  KeyedListModel* counters() const { return counters_.get(); }
  QString queriesPerMinute() const;

  bool helperBannerVisible() const;
  QString helperBannerText() const;
  bool installHelperVisible() const;
  bool installHelperEnabled() const { return !installing_; }
  QString installHelperLabel() const;

  KeyedListModel* logRows() const { return logRows_.get(); }
  bool logEmpty() const { return logRows_->count() == 0; }
  QString logEmptyText() const;
  QString filterText() const { return filterText_; }
  QString searchPlaceholder() const;
  QString pauseLabel() const;
  QString clearLabel() const;

  KeyedListModel* resolverRows() const { return resolverRows_.get(); }
  QString inEffectTitle() const;
  QString inEffectEmptyText() const;
  QString globalTitle() const;
  QString globalServers() const;
  QString choiceTitle() const;
  QStringList presetTitles() const;
  int presetIndex() const;
  QString presetTitle() const;
  bool customVisible() const;
  QString customServers() const;
  QString customPlaceholder() const;
  QString applyLabel() const;
  QString restoreLabel() const;
  bool helperActionsEnabled() const;
  bool resolverNoticeVisible() const;
  QString resolverNotice() const;
  Tone resolverNoticeTone() const;

  KeyedListModel* hostsRows() const { return hostsRows_.get(); }
  QString hostsTitle() const;
  QString hostsEmptyText() const;
  QString addressPlaceholder() const;
  QString namesPlaceholder() const;
  QString addLabel() const;
  QString removeLabel() const;
  QString discardLabel() const;
  QString pendingText() const;
  bool hostsPending() const;
  bool hostsNoticeVisible() const;
  QString hostsNotice() const;
  Tone hostsNoticeTone() const;

  // The section came on screen: the helper's state, the resolvers and the hosts file are read again.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void selectPane(int pane);
  // "perMinute" (all results), "answered", "failed" or "bypass"; anything else changes nothing.
  Q_INVOKABLE void selectCounter(const QString& id);
  Q_INVOKABLE void setFilterText(const QString& text);
  Q_INVOKABLE void togglePause();
  Q_INVOKABLE void clearLog();
  Q_INVOKABLE void installHelper();
  Q_INVOKABLE void choosePreset(int index);
  Q_INVOKABLE void setCustomServers(const QString& text);
  Q_INVOKABLE void applyResolver();
  Q_INVOKABLE void restoreOriginal();
  // Appends an entry to the Corvane block; names split at white space and commas.
  Q_INVOKABLE void addHostsEntry(const QString& address, const QString& names);
  Q_INVOKABLE void removeHostsEntry(int index);
  Q_INVOKABLE void setHostsEntryEnabled(int index, bool enabled);
  Q_INVOKABLE void applyHosts();
  Q_INVOKABLE void discardHosts();

  // The coalesced recomputation of the log's rows, now.
  void flush();

 Q_SIGNALS:
  void paneChanged();
  void modeChanged();
  void logChanged();
  void helperChanged();
  void resolversChanged();
  void hostsChanged();

 private:
  void scheduleRows();
  void rebuildRows();
  void rebuildCounters();
  void rebuildResolverRows();
  void rebuildHostsRows();

  QPointer<DNSCenter> center_;
  ClockPtr clock_;
  Pane pane_ = LogPane;
  bool geek_ = true;
  DNSResultFilter filter_ = DNSResultFilter::all;
  QString filterText_;
  bool installing_ = false;
  std::unique_ptr<KeyedMapRows> logRows_;
  std::unique_ptr<KeyedMapRows> counters_;
  std::unique_ptr<KeyedMapRows> resolverRows_;
  std::unique_ptr<KeyedMapRows> hostsRows_;
  QTimer coalesce_;
};

}  // namespace corvane
