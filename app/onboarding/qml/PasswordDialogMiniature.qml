import QtQuick
import Corvane.Kit
import Corvane.Onboarding

// A drawing of this desktop's password dialog, as polkit's agent shows it for Corvane's switch: a
// picture to recognise, not a working dialog.
ToneFill {
    id: root
    required property var texts

    implicitWidth: 330
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight
    tone: Tone.Raised
    border.width: 1
    outline: Tone.PlateHairline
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
            ToneText {
                objectName: "dialogTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.texts.dialogTitle
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
            }
        }
        ToneText {
            objectName: "dialogMessage"
            width: parent.width
            text: root.texts.dialogMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }
        ToneFill {
            width: parent.width
            height: 22
            tone: Tone.Well
            border.width: 1
            outline: Tone.PlateHairline
            ToneText {
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                text: root.texts.dialogPassword
                textFormat: Text.PlainText
                tone: Tone.Tertiary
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
                    ToneText {
                        id: face
                        anchors.centerIn: parent
                        text: parent.modelData.title
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.body
                    }
                }
            }
        }
    }
}
