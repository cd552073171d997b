import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// A tab's alert over the window: a title, a message and one button. It is up while `shown`; any
// way it goes (the button, Escape) signals `dismissed`.
Dialog {
    id: alert
    required property bool shown
    required property string heading
    required property string message
    required property string buttonTitle
    signal dismissed()

    modal: true
    anchors.centerIn: Overlay.overlay
    width: 360
    padding: 18
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: ToneFill { tone: Tone.Scrim }
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    onClosed: dismissed()
    background: ToneFill {
        tone: Tone.Raised
        border.width: 1
        outline: Tone.Hairline
    }
    contentItem: ColumnLayout {
        spacing: 10
        ToneText {
            objectName: "alertTitle"
            Layout.fillWidth: true
            text: alert.heading
            font.pixelSize: Fonts.headline
            font.weight: Font.DemiBold
            tone: Tone.Primary
        }
        ToneText {
            objectName: "alertMessage"
            Layout.fillWidth: true
            text: alert.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Fonts.body
            tone: Tone.Secondary
        }
        SquareButton {
            objectName: "alertButton"
            Layout.alignment: Qt.AlignRight
            kind: SquareButtonStyle.Primary
            text: alert.buttonTitle
            onClicked: alert.close()
        }
    }
}
