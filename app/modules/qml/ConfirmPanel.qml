import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// A question over the view with its two answers; the view's model decides what each does.
Rectangle {
    id: sheet
    required property string title
    required property string message
    required property string confirmTitle
    required property string cancelTitle
    property bool destructive: true
    signal confirmed()
    signal cancelled()

    color: Colors.scrim
    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        height: column.implicitHeight + 40
        color: Colors.brandElevated
        border.width: 1
        border.color: Colors.brandHairline

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 10
            Text {
                objectName: "confirmTitle"
                Layout.fillWidth: true
                text: sheet.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.text
                font.pixelSize: Fonts.headline
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "confirmMessage"
                Layout.fillWidth: true
                text: sheet.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.secondaryText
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
