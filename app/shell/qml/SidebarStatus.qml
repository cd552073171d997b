import QtQuick
import QtQuick.Controls
import Corvane.Kit
import QtQuick.Layouts

// The protection status at the foot of the sidebar; a click opens the set-up guide.
Item {
    id: root
    required property var model

    objectName: "sidebarStatus"
    implicitHeight: content.implicitHeight + 20
    implicitWidth: content.implicitWidth + 32
    Accessible.role: Accessible.Button
    Accessible.name: model.statusAccessibilityLabel

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 8

        ToneFill {
            objectName: "sidebarStatusSymbol"
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            radius: 9
            tone: root.model.statusSymbolTone
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            ToneText {
                objectName: "sidebarStatusTitle"
                text: root.model.statusTitle
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
                tone: root.model.statusTitleTone
            }
            ToneText {
                objectName: "sidebarStatusDetail"
                text: root.model.statusDetail
                font.pixelSize: Fonts.caption
                tone: root.model.statusDetailTone
            }
            // What is wrong, or what could not be learnt, in the problem's own sentence.
            ToneText {
                objectName: "sidebarStatusReason"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.model.statusReason
                wrapMode: Text.Wrap
                maximumLineCount: 4
                elide: Text.ElideRight
                font.pixelSize: Fonts.caption
                tone: root.model.statusTitleTone
            }
        }
        ToneText {
            objectName: "sidebarStatusHelp"
            text: "?"
            font.pixelSize: Fonts.caption
            tone: Tone.Tertiary
            opacity: hover.hovered ? 1 : 0
            Accessible.ignored: true
        }
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: root.model.openGuide() }
    // A popup, so the help is never cut by the sidebar's edge or drawn over the rows below it.
    ToolTip.visible: hover.hovered
    ToolTip.delay: 600
    ToolTip.text: root.model.statusTooltip
}
