#pragma once
// The Connections section in simple mode: the logged flows per program, most recently active first,
// filtered to programs with blocked or asked flows and searched by program or server; each program a
// row that expands to its servers with a block or allow per server and the whole-program decision.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <set>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/app/connections/ConnectionColumns.hpp"
#include "corvane/app/connections/ConnectionsEnvironment.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"

namespace corvane {

class DesktopEntryIndex;

struct SimpleAppRow {
  AppSummary app;
  std::vector<HostSummary> hosts;  // the shown ones, after the search
};

// The programs the search keeps: by display name (from `entries`, the desktop's program entries; none:
// the path alone) or any host, ignoring case; order kept.
std::vector<AppSummary> matchingApps(const std::vector<AppSummary>& apps, std::string_view query,
                                     const DesktopEntryIndex* entries);
// The hosts shown under a program: all when the query is empty or names the program, else the
// matching hosts.
std::vector<HostSummary> shownHosts(const AppSummary& app, std::string_view query, const DesktopEntryIndex* entries);

class SimpleConnectionsModel : public KeyedRowList<SimpleAppRow, std::string> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made with the connections environment.")
  Q_PROPERTY(QVariantList filterOptions READ filterOptions NOTIFY listChanged)
  Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY listChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(QString caption READ caption NOTIFY listChanged)
  Q_PROPERTY(int emptyKind READ emptyKind NOTIFY listChanged)
  Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY listChanged)
  Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY listChanged)
  Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY listChanged)
  Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY listChanged)
  Q_PROPERTY(bool glow READ glow NOTIFY styleChanged)
  Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY listChanged)
  Q_PROPERTY(QString noticeTitle READ noticeTitle NOTIFY noticeChanged)
  Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY noticeChanged)
  Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)

 public:
  static constexpr int hostLimit = 25;
  enum EmptyKind { notEmpty, noConnections, noSearchResults, noAppsMatch };
  Q_ENUM(EmptyKind)
  enum Role {
    AppIdRole = Qt::UserRole + 1,
    NameRole,
    PathRole,
    SubtitleRole,
    BlockedRole,
    AgeRole,
    ExpandedRole,
    AccessibleNameRole,
    ServersRole,
    MoreServersRole,
    WholeAppVerdictRole,
    WholeAppLabelRole,
    SparkRole,
  };
  Q_ENUM(Role)

  explicit SimpleConnectionsModel(ConnectionsEnvironment& environment, QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QVariantList filterOptions() const;
  int filter() const { return static_cast<int>(filter_); }
  void setFilter(int value);
  QString search() const;
  void setSearch(const QString& text);
  QString caption() const;
  int emptyKind() const;
  QString emptyTitle() const;
  bool showsEmptyState() const { return emptyKind() != notEmpty; }
  // The empty state's symbol: a filter, a search, or the network with nothing on it yet.
  QString emptySymbol() const;
  QString emptyDescription() const;
  bool glow() const;
  bool exportEnabled() const { return !exportEvents().empty(); }
  QString noticeTitle() const { return notice_ ? QString::fromStdString(notice_->first) : QString(); }
  QString noticeMessage() const { return notice_ ? QString::fromStdString(notice_->second) : QString(); }
  bool hasNotice() const { return notice_.has_value(); }
  bool isExpanded(const std::string& appId) const { return expanded_.contains(appId); }

  // The flows the export takes: per listed program, its flows to its shown hosts.
  std::vector<FlowEvent> exportEvents() const;

  Q_INVOKABLE void setExpanded(const QString& appId, bool expanded);
  // The server's button: block or allow this program on this server from now on.
  Q_INVOKABLE void decideServer(const QString& appId, const QString& host);
  // -1 for "Ask" (no whole-program rule), else allow or deny.
  Q_INVOKABLE void setWholeAppVerdict(const QString& appId, int verdict);
  Q_INVOKABLE void openInApps(const QString& appId);
  Q_INVOKABLE void applyPendingVerdict();
  Q_INVOKABLE void exportShown();
  Q_INVOKABLE void dismissNotice();
  Q_INVOKABLE void flush();

 Q_SIGNALS:
  void listChanged();
  void searchChanged();
  void styleChanged();
  void noticeChanged();

 protected:
  std::string keyOf(const SimpleAppRow& row) const override { return row.app.id; }
  bool sameContent(const SimpleAppRow&, const SimpleAppRow&) const override { return false; }

 private:
  void schedule();
  void recompute();
  const SimpleAppRow* row(const QString& appId) const;
  QVariantList servers(const SimpleAppRow& row) const;

  QPointer<ConnectionsEnvironment> environment_;
  QTimer coalesce_;
  ConnectionsAppFilter filter_ = ConnectionsAppFilter::all;
  std::set<std::string> expanded_;
  std::vector<AppSummary> all_;
  std::vector<std::pair<std::int64_t, std::int64_t>> searchedPairs_;
  std::optional<std::pair<std::string, std::string>> notice_;
};

}  // namespace corvane
