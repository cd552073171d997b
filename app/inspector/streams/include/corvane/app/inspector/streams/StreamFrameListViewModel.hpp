#pragma once
// The frame list of one stream: its visible frames as an item model keyed by the frame's number,
// the direction and text filter, "Follow live" and the rows opened to their detail. A newer copy
// of the same session updates rows in place and adds the new ones at the end, so the scroll
// position and the opened rows survive while a stream grows; another session starts afresh (all
// directions, no filter, following, nothing open). Main thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "corvane/app/inspector/streams/StreamTexts.hpp"
#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

struct StreamFrameListRow {
  StreamFrame frame;
  bool expanded = false;
  bool webSocket = false;
  bool operator==(const StreamFrameListRow&) const = default;
};

// The rows; a row's detail texts are made only while it is open.
class StreamFramesModel : public KeyedRowList<StreamFrameListRow, std::uint64_t> {
  Q_OBJECT
 public:
  enum Role {
    FrameIndexRole = Qt::UserRole + 1,
    SentRole,
    DirectionSymbolRole,  // the arrow up and right for a sent frame, down and left for a received one
    OffsetRole,
    SummaryRole,
    ControlRole,
    PreviewRole,
    SizeRole,
    ExpandedRole,
    FactsRole,
    PayloadRole,
    PayloadSecondaryRole,
    PayloadJsonRole,
    // The direction arrow: amber sent, the accent received; a control frame's summary quieter.
    DirectionToneRole,
    SummaryToneRole,
    PayloadToneRole,  // an open frame's payload: quieter when it is a note, not the data
  };
  using KeyedRowList::KeyedRowList;

  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 protected:
  Key keyOf(const StreamFrameListRow& row) const override { return static_cast<Key>(row.frame.index); }
  bool sameContent(const StreamFrameListRow& a, const StreamFrameListRow& b) const override { return a == b; }
};

class StreamFrameListViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool webSocket READ webSocket NOTIFY changed)
  // How many characters the kind column holds: the stream's longest event name or frame kind,
  // within summaryColumnsRange, so no name is cut and the column keeps still while filtering.
  Q_PROPERTY(int summaryColumns READ summaryColumns NOTIFY changed)
  Q_PROPERTY(QStringList directionTitles READ directionTitles CONSTANT)
  Q_PROPERTY(int direction READ direction WRITE setDirection NOTIFY changed)
  Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
  Q_PROPERTY(QString filterTitle READ filterTitle CONSTANT)
  Q_PROPERTY(QString filterPlaceholder READ filterPlaceholder NOTIFY changed)
  Q_PROPERTY(bool follow READ follow WRITE setFollow NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone followOutline READ followOutline NOTIFY changed)
  // The follow button: filled with the accent while the list follows new frames.
  Q_PROPERTY(corvane::tones::Tone followFill READ followFill NOTIFY changed)
  Q_PROPERTY(QString followTitle READ followTitle CONSTANT)
  Q_PROPERTY(QString followHelp READ followHelp CONSTANT)
  Q_PROPERTY(QString note READ note NOTIFY changed)
  // Content: 0 a spinner, 1 the message `emptyText`, 2 the rows.
  Q_PROPERTY(int content READ content NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
  // Roles frameIndex, sent, directionSymbol, offset, summary, control, preview, size, expanded, facts, payload,
  // payloadSecondary, payloadJson.
  Q_PROPERTY(QObject* frames READ frames CONSTANT)
  // The number of the last visible frame, -1 without one; the view scrolls to it while following.
  Q_PROPERTY(qint64 newestFrame READ newestFrame NOTIFY newestFrameChanged)

 public:
  enum Content { spinner = 0, message = 1, rows = 2 };

  explicit StreamFrameListViewModel(QObject* parent = nullptr);

  // Shows `session`; `loading` while its detail is being fetched.
  void show(InspectorSession session, bool loading);
  // Shows nothing and forgets the state.
  void clear();

  const std::optional<InspectorSession>& session() const { return session_; }
  bool webSocket() const;
  static constexpr std::pair<int, int> summaryColumnsRange{10, 26};
  int summaryColumns() const { return summaryColumns_; }
  QStringList directionTitles() const;
  int direction() const { return static_cast<int>(direction_); }
  void setDirection(int direction);
  QString filter() const { return filter_; }
  void setFilter(const QString& filter);
  QString filterTitle() const { return QStringLiteral("Filter frames"); }
  QString filterPlaceholder() const;
  bool follow() const { return follow_; }
  Tone followOutline() const { return follow() ? Tone::Accent : Tone::PlateHairline; }
  Tone followFill() const { return follow() ? Tone::Accent : Tone::Elevated; }
  void setFollow(bool follow);
  QString followTitle() const { return QStringLiteral("Follow live"); }
  QString followHelp() const { return QStringLiteral("Keep the newest frame in view while the stream runs"); }
  QString note() const;
  int content() const { return static_cast<int>(state_.content); }
  QString emptyText() const { return QString::fromStdString(state_.text); }
  StreamFramesModel* frames() { return &frames_; }
  qint64 newestFrame() const { return newest_; }
  bool isExpanded(const Uuid& frame) const { return expanded_.contains(frame); }

  // Opens the frame of that row, or closes it when open.
  Q_INVOKABLE void toggle(int row);

 Q_SIGNALS:
  void changed();
  void newestFrameChanged();

 private:
  void rebuild(bool sameSession);

  std::optional<InspectorSession> session_;
  bool loading_ = false;
  StreamDirectionFilter direction_ = StreamDirectionFilter::all;
  QString filter_;
  bool follow_ = true;
  // Stays filled for frames the filter hides, so they reopen when shown again.
  std::unordered_set<Uuid> expanded_;
  StreamListState state_;
  qint64 newest_ = -1;
  int summaryColumns_ = summaryColumnsRange.first;
  StreamFramesModel frames_;
};

}  // namespace corvane
