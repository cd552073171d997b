import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The one control that fits the protection state: set up, approve, try again, the guide, or the
// Protection switch with its label; `compact` draws them small with the label shortened.
RowLayout {
    id: controls
    required property var model
    property bool compact: false
    readonly property var face: model.hero
    readonly property string prefix: compact ? "compact" : "hero"
    spacing: compact ? 6 : 8

    SquareButton {
        objectName: controls.prefix + "SetUp"
        visible: controls.face.showsSetUp
        kind: SquareButtonStyle.Primary
        text: controls.model.texts.setUp
        onClicked: controls.model.showSetupGuide()
    }
    SquareButton {
        objectName: controls.prefix + "Approve"
        visible: controls.face.showsApprove
        kind: SquareButtonStyle.Primary
        text: controls.model.texts.approve
        onClicked: controls.model.activateFilter()
    }
    SquareButton {
        objectName: controls.prefix + "TryAgain"
        visible: controls.face.showsTryAgain
        kind: SquareButtonStyle.Primary
        text: controls.model.texts.tryAgain
        onClicked: controls.model.activateFilter()
    }
    SquareButton {
        objectName: controls.prefix + "Guide"
        visible: controls.face.showsGuide
        kind: SquareButtonStyle.Link
        text: controls.model.texts.setupGuide
        onClicked: controls.model.showSetupGuide()
    }
    ToneText {
        objectName: controls.prefix + "SwitchLabel"
        visible: controls.face.showsSwitch
        text: controls.compact ? controls.model.texts.protectionCompact : controls.face.switchLabel
        textFormat: Text.PlainText
        tone: Tone.Secondary
        font.pixelSize: controls.compact ? Fonts.caption : Fonts.callout
    }
    OnOffSwitch {
        objectName: controls.prefix + "Switch"
        visible: controls.face.showsSwitch
        enabled: controls.face.switchEnabled
        checked: controls.face.switchOn
        large: !controls.compact
        label: controls.model.texts.protectionAccessible
        onToggled: on => controls.model.setProtection(on)
    }
}
