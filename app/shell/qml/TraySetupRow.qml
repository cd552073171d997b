import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The way into the unfinished set-up guide, in place of the pulse or the plates.
ToneFill {
    id: root
    required property var model

    objectName: "menuSetupRow"
    implicitHeight: content.implicitHeight + 18
    border.width: 1
    outline: Tone.BoxOutline
    Accessible.role: Accessible.Button
    Accessible.name: root.model.setupAccessibility
    Accessible.onPressAction: root.model.openSetupGuide()

    ToneFill {
        width: 3
        height: parent.height
        tone: Tone.AmberMark
    }
    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        ToneSymbol {
            name: "list.bullet"
            size: 15
            tone: Tone.AmberMark
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            ToneText {
                objectName: "menuSetupTitle"
                Layout.fillWidth: true
                text: root.model.setupTitle
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
                tone: Tone.Primary
                elide: Text.ElideRight
            }
            ToneText {
                objectName: "menuSetupSubtitle"
                Layout.fillWidth: true
                text: root.model.setupSubtitle
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
                wrapMode: Text.Wrap
            }
        }
        ToneSymbol {
            name: "chevron.right"
            size: 11
            tone: Tone.Tertiary
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.model.openSetupGuide()
    }
}
