import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// A question over the view with its two answers; the view's model decides what each does.
ToneFill {
    id: sheet
    required property string title
    required property string message
    required property string confirmTitle
    required property string cancelTitle
    property bool destructive: true
    signal confirmed()
    signal cancelled()

    tone: Tone.Scrim
    MouseArea { anchors.fill: parent }

    ToneFill {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        height: column.implicitHeight + 40
        tone: Tone.Elevated
        border.width: 1
        outline: Tone.Hairline

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            ToneText {
                objectName: "confirmTitle"
                Layout.fillWidth: true
                text: sheet.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Primary
                font.pixelSize: Fonts.headline
                font.weight: Font.DemiBold
            }
            ToneText {
                objectName: "confirmMessage"
                Layout.fillWidth: true
                text: sheet.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.body
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 6
                spacing: 8
                SquareButton {
                    objectName: "confirmCancel"
                    kind: SquareButtonStyle.Normal
                    text: sheet.cancelTitle
                    onClicked: sheet.cancelled()
                }
                SquareButton {
                    objectName: "confirmButton"
                    kind: sheet.destructive ? SquareButtonStyle.Destructive : SquareButtonStyle.Primary
                    text: sheet.confirmTitle
                    onClicked: sheet.confirmed()
                }
            }
        }
    }
}
