import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps

// The five newest connections, or why there are none yet. Every width here is the panel's: a row
// that took its width from the column around it, whose width comes from its rows, would never
// settle once rows arrive in a panel laid out without any.
ColumnLayout {
    id: root
    required property var model
    readonly property real rowWidth: root.model.panelWidth - 28

    objectName: "menuRecent"
    spacing: 0
    Item { Layout.preferredHeight: 6 }
    CapLabel {
        visible: root.model.recentRows.count > 0
        Layout.leftMargin: 14
        Layout.rightMargin: 14
        Layout.topMargin: 4
        Layout.bottomMargin: 3
        text: root.model.recentCaption
    }
    // One delegate per place, kept while the count stays: a new flow moves the texts on rather
    // than making every row again.
    // The rows in a Column (a Repeater straight in a layout can crash Qt 6.4), each inset 14 at
    // the sides and 4 above and below.
    Column {
        // Placed at once: the window may take its size from this before the first frame.
        Component.onCompleted: forceLayout()
        id: recentRows
        Layout.fillWidth: true
        visible: recentRowItems.count > 0
        spacing: 8
        topPadding: 4
        bottomPadding: 4
        Repeater {
            id: recentRowItems
            model: root.model.recentRows
            delegate: RowLayout {
                id: recentRow
                required property int verdict
                required property string path
                required property string name
                required property string remote
                required property string age
                objectName: "menuRecentRow"
                x: 14
                width: root.rowWidth
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: recentRow.name + ", " + recentRow.remote + ", " + recentRow.age
                VerdictMark {
                    verdict: recentRow.verdict
                    size: 9
                }
                AppIconView {
                    path: recentRow.path
                    size: 16
                }
                ToneText {
                    objectName: "menuRecentName"
                    text: recentRow.name
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.callout
                    tone: Tone.Primary
                    Layout.maximumWidth: root.model.panelWidth * 0.4
                    elide: Text.ElideRight
                }
                ToneText {
                    objectName: "menuRecentRemote"
                    Layout.fillWidth: true
                    text: recentRow.remote
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.caption
                    font.family: Fonts.monospace
                    tone: Tone.Secondary
                    elide: Text.ElideMiddle
                }
                ToneText {
                    objectName: "menuRecentAge"
                    text: recentRow.age
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.caption
                    tone: Tone.Tertiary
                }
            }
        }
    }
    RowLayout {
        objectName: "menuRecentPlaceholder"
        visible: root.model.recentRows.count === 0
        Layout.fillWidth: true
        Layout.margins: 14
        spacing: 8
        ToneSymbol {
            name: "globe"
            size: 14
            tone: Tone.Tertiary
        }
        ToneText {
            objectName: "menuRecentPlaceholderText"
            Layout.fillWidth: true
            text: root.model.recentPlaceholder
            font.pixelSize: Fonts.callout
            tone: Tone.Secondary
            wrapMode: Text.Wrap
        }
    }
    Item { Layout.preferredHeight: 6 }
}
