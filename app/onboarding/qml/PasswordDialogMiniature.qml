import QtQuick
import Corvane.Kit
import Corvane.Onboarding

// A drawing of this desktop's password dialog, as polkit's agent shows it for Corvane's switch: a
// picture to recognise, not a working dialog.
Rectangle {
    id: root
    required property var texts

    implicitWidth: 330
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight
    color: Colors.brandRaisedSurface
    border.width: 1
    border.color: Colors.plateHairline
    Accessible.role: Accessible.Graphic
    Accessible.name: root.texts.dialogLabel

    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 7
        Row {
            spacing: 8
            ToneSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "lock"
                tone: Tone.Secondary
                size: 14
            }
            Text {
                objectName: "dialogTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.texts.dialogTitle
                textFormat: Text.PlainText
                color: Colors.text
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
            }
        }
        Text {
            objectName: "dialogMessage"
            width: parent.width
            text: root.texts.dialogMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Colors.secondaryText
            font.pixelSize: Fonts.caption
        }
        Rectangle {
            width: parent.width
            height: 22
            color: Colors.brandWell
            border.width: 1
            border.color: Colors.plateHairline
            Text {
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                text: root.texts.dialogPassword
                textFormat: Text.PlainText
                color: Colors.tertiaryText
                font.pixelSize: Fonts.caption
            }
        }
        Row {
            width: parent.width
            spacing: 6
            Repeater {
                model: [
                    { "title": root.texts.dialogCancel, "outline": Tone.PlateHairline },
                    { "title": root.texts.dialogConfirm, "outline": Tone.AmberMark }
                ]
                delegate: ToneFill {
                    required property var modelData
                    width: (column.width - 6) / 2
                    height: face.implicitHeight + 8
                    tone: Tone.Elevated
                    border.width: 1
                    outline: modelData.outline
                    Text {
                        id: face
                        anchors.centerIn: parent
                        text: parent.modelData.title
                        textFormat: Text.PlainText
                        color: Colors.text
                        font.pixelSize: Fonts.body
                    }
                }
            }
        }
    }
}
