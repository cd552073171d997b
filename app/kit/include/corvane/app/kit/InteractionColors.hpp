#pragma once
// How a control or a row draws what the pointer and the selection do to it: selected, hovered,
// pressed, checked, lit or open, in one kit place, so no view writes `hovered ? a : b`. A view
// names its look and hands its state (`InteractionColors { look: InteractionColors.Row; selected:
// row.selected; odd: index % 2 === 1 }`) and draws `fill`, `ink`, `border` and `mark`.

#include <QtQml/qqmlregistration.h>
#include <QColor>

#include "corvane/app/kit/AppearanceRules.hpp"
#include "corvane/app/kit/ControlStyles.hpp"

namespace corvane {

// A control's state as its view hands it.
struct InteractionState {
  bool selected = false;
  bool hovered = false;
  bool pressed = false;
  bool odd = false;
  bool enabled = true;
  QColor tint = Qt::transparent;
};

// What a look draws: its fill, its text or symbol (`ink`), its outline and its mark (an underline,
// an indicator or a bar); clear where the look draws none.
struct InteractionLookColors {
  QColor fill = Qt::transparent;
  QColor ink = Qt::transparent;
  QColor border = Qt::transparent;
  QColor mark = Qt::transparent;
  bool operator==(const InteractionLookColors&) const = default;
};

class InteractionColors : public AppearanceFollower {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Look look READ look WRITE setLook NOTIFY changed)
  Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY changed)
  Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY changed)
  Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY changed)
  Q_PROPERTY(bool odd READ odd WRITE setOdd NOTIFY changed)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
  Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY changed)
  Q_PROPERTY(QColor fill READ fill NOTIFY changed)
  Q_PROPERTY(QColor ink READ ink NOTIFY changed)
  Q_PROPERTY(QColor border READ border NOTIFY changed)
  Q_PROPERTY(QColor mark READ mark NOTIFY changed)

 public:
  // Each look's colours, by what they draw. `selected` is the one on-state of the look (selected,
  // checked, lit, open, current, highlighted, shown), `odd` a row's stripe, `tint` the on colour
  // of a look that takes one from its caller (a switch, a verdict square).
  enum Look {
    Row,            // a table or list row: the selection, else the stripe of odd rows, else nothing
    WellRow,        // a row of the requests table: the selection over alternating well and surface
    CurrentRow,     // the current line of a quiet list: the surface under it
    RailItem,       // a sidebar or rail entry: the accent tint and primary ink when selected
    MenuItem,       // a menu or menu-bar entry: the accent tint when highlighted, secondary ink when disabled
    Tab,            // a tab: primary ink and an accent underline (`mark`) when selected
    Open,           // an opened row or an active column: the raised surface
    Box,            // a framed box: raised or plain surface
    AccentWash,     // a selected row of a section list: a wash of the accent
    OpenWash,       // an opened frame of a stream: a fainter wash of the accent
    MarkedWash,     // a line a rule touches: a wash between the two
    Check,          // a check box or radio: accent when checked, the well and hairline when not
    PlateCheck,     // a check box on a plate: its outline the plate's hairline
    Meter,          // a segment of a meter: the accent tint and outline when lit, its text primary
    Pip,            // a pip of a meter: solid accent when lit, the unlit outline when not
    StepMark,       // a step of a progress strip: accent once reached
    Link,           // a small text button: the accent under the pointer
    QuietIcon,      // an icon button: primary under the pointer
    FooterButton,   // a panel's footer button: its title dims while pressed
    ToolButton,     // a toolbar button: the selection while pressed, the well under the pointer
    SymbolChoice,   // one symbol of a picker: the elevated fill and an accent symbol when chosen
    IndicatorCard,  // a choice card with a square indicator (`mark` the indicator's outline)
    BarCard,        // a choice card with a bar along its top (`mark` the bar)
    AmberChip,      // a chip of a paused item: amber when it is the one shown
    SecretChip,     // a secret's chip: filled amber with dark ink, or a tint with amber ink
    AccentRowLine,  // the second line of a row that turns accent when selected
    RuleLine,       // a rule's pattern: strong when the rule is on, secondary when off
    Switch,         // an on/off switch's track: its tint when on
    TintFill,       // a fill in its tint when there is one to show, else nothing
    Dimmable,       // a figure in its tint, dimmed to tertiary ink while what it counts is off
  };
  Q_ENUM(Look)

  explicit InteractionColors(QObject* parent = nullptr);
  Look look() const { return look_; }
  bool selected() const { return state_.selected; }
  bool hovered() const { return state_.hovered; }
  bool pressed() const { return state_.pressed; }
  bool odd() const { return state_.odd; }
  bool enabled() const { return state_.enabled; }
  QColor tint() const { return state_.tint; }
  void setLook(Look value) { setInput(look_, value); }
  void setSelected(bool value) { setInput(state_.selected, value); }
  void setHovered(bool value) { setInput(state_.hovered, value); }
  void setPressed(bool value) { setInput(state_.pressed, value); }
  void setOdd(bool value) { setInput(state_.odd, value); }
  void setEnabled(bool value) { setInput(state_.enabled, value); }
  void setTint(const QColor& value) { setInput(state_.tint, value); }
  QColor fill() const { return colors_.fill; }
  QColor ink() const { return colors_.ink; }
  QColor border() const { return colors_.border; }
  QColor mark() const { return colors_.mark; }

  // The colours of `look` in `state` for an appearance.
  static InteractionLookColors colorsOf(Look look, const InteractionState& state, const AppearanceValues& appearance);

 protected:
  void recompute() override;

 private:
  // Sets an input and signals when it really changed.
  template <class T>
  void setInput(T& field, const T& value) {
    if (field == value) return;
    field = value;
    colors_ = colorsOf(look_, state_, appearance());
    Q_EMIT changed();
  }

  Look look_ = Row;
  InteractionState state_;
  InteractionLookColors colors_;
};

}  // namespace corvane
