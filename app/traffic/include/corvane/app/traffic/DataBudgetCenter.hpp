#pragma once
// The live side of the data budgets: one state for the application, fed from the traffic feed's
// snapshots while tracking is on, an alert when a program reaches its monthly budget (never a
// block), the state file written at most once a minute and at once on alerts and budget changes,
// and the rows and counts of the budget views. Main thread only; the module manager makes the one
// centre and turns it on and off with the data-budget module.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/traffic/DataBudget.hpp"
#include "corvane/app/traffic/DesktopNotifier.hpp"
#include "corvane/app/traffic/TrafficFeed.hpp"
#include "corvane/platform/Clock.hpp"

namespace corvane {

class DesktopEntryIndex;

// One line of the budget list.
struct DataBudgetRow {
  std::string id;
  std::string name;
  double usedBytes = 0;
  std::optional<std::int64_t> budgetBytes;
  DataBudgetStatus status = DataBudgetStatus::noBudget;
  std::optional<double> fraction;
  // The program's executable, whose icon the row draws: its key when that is a path, else the
  // current snapshot's path for it; empty when neither says.
  std::string iconPath;
  bool operator==(const DataBudgetRow&) const = default;

  // Most urgent first: the higher status, then more bytes, then the name ignoring case.
  static bool urgencyOrder(const DataBudgetRow& a, const DataBudgetRow& b);
};

// A snapshot counts when it is a real report and either idle (any age) or at most 12 s old.
bool isCurrentSnapshot(const TrafficSnapshot& snapshot, Date now);

class DataBudgetCenter : public QObject {
  Q_OBJECT

 public:
  // The text of every budget alert.
  static constexpr const char* alertTitle = "Data budget reached";
  static constexpr const char* alertThread = "corvane.databudget";
  // The throttle of the state file's writes while samples arrive.
  static constexpr double writeInterval = 60.0;
  // After a pause, the new rates count for at most this long.
  static constexpr double pauseCatchUp = 4.0;

  struct Parts {
    TrafficFeed* feed = nullptr;
    ClockPtr clock;
    BudgetCalendar calendar;  // empty: the system's
    // The stored state (missing or unreadable: the empty state) and its writer.
    std::function<DataBudgetState()> read;
    std::function<bool(const DataBudgetState&)> write;
    DesktopNotifierPtr notifier;  // none: alerts go nowhere and permission stays undetermined
    // The desktop's program entries that name programs in rows and alerts; none: their paths alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
  };

  // Reads the stored state, starts the current month when the stored period is another, and
  // writes it back at once. Inactive until setActive(true).
  explicit DataBudgetCenter(Parts parts, QObject* parent = nullptr);
  ~DataBudgetCenter() override;

  void setActive(bool on);
  bool active() const { return active_; }
  // Sets a program's budget (0 or less removes it) and alerts at once when it is already reached.
  void setBudget(const std::string& key, std::int64_t bytes);

  const DataBudgetState& state() const { return state_; }
  bool notificationsBlocked() const { return notificationsBlocked_; }
  void setNotificationsBlocked(bool blocked);
  NotificationAuthorization authorization() const { return authorization_; }

  // Every program with usage this month, a budget, or traffic in the current snapshot: the larger
  // fraction first (none counts as -1), then more bytes, then the name.
  std::vector<DataBudgetRow> rows() const;
  int overCount() const;
  int nearCount() const;
  int budgetCount() const;

  // Re-reads the notification permission.
  void refreshAuthorization();

  // For demo data and tests: replaces the state, notifying when it differs.
  void replaceState(DataBudgetState state);

 Q_SIGNALS:
  void stateChanged();
  void activeChanged();
  void notificationsBlockedChanged();
  // The feed's latest snapshot changed, so rows() may have.
  void rowsMayHaveChanged();

 private:
  void ingest(const TrafficSnapshot& snapshot);
  bool flush(bool force);
  void requestAuthorizationIfNeeded();
  void postAlert(const DataBudgetCrossing& crossing);
  // The posted alerts the service has not taken yet, posted again once it is there.
  void postUnshown();
  // The state as written: an alert not shown yet is no alert in the file, so a later run offers it.
  DataBudgetState storedForm() const;
  void applyAuthorization(NotificationAuthorization status);
  void changeState(const std::function<void(DataBudgetState&)>& change);

  QPointer<TrafficFeed> feed_;
  ClockPtr clock_;
  BudgetCalendar calendar_;
  std::function<bool(const DataBudgetState&)> write_;
  DesktopNotifierPtr notifier_;
  std::shared_ptr<const DesktopEntryIndex> programEntries_;
  DataBudgetState state_;
  bool active_ = false;
  bool notificationsBlocked_ = false;
  std::optional<TrafficFeed::SubscriptionId> subscription_;
  Date lastWrite_ = Date::distantPast();
  NotificationAuthorization authorization_ = NotificationAuthorization::notDetermined;
  // Crossings marked alerted whose alert the service has not taken (in flight or refused), by key.
  std::map<std::string, DataBudgetCrossing> unshown_;
  // The keys of the alerts whose answer has not come yet.
  std::set<std::string> inFlight_;
  // Set while a sample or a budget change posts its alerts; the caller writes the file once after.
  bool posting_ = false;
};

}  // namespace corvane
