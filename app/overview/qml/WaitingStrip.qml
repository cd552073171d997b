import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Apps

// The connections the filter holds for an answer, each answered for good and for its whole
// program with one click.
HairlineBox {
    id: strip
    required property var model
    padding: 0
    fill: true
    raised: false

    ColumnLayout {
        spacing: 0
        PlateHeading {
            Layout.leftMargin: 14
            Layout.topMargin: 11
            Layout.bottomMargin: 6
            title: strip.model.texts.waitingTitle
            detail: strip.model.waitingCount
        }
        // A plain column holds the rows: a layout must not see its repeated items come and go.
        Column {
            Layout.fillWidth: true
        Repeater {
            model: strip.model.waiting
            delegate: ColumnLayout {
                id: row
                required property var model
                objectName: "waitingRow_" + row.model.id
                width: parent ? parent.width : 0
                spacing: 0
                Hairline { Layout.fillWidth: true }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 14
                    Layout.rightMargin: 14
                    Layout.topMargin: 9
                    Layout.bottomMargin: 9
                    spacing: 12
                    AppIconView {
                        objectName: "waitingIcon_" + row.model.id
                        path: row.model.iconPath
                        size: 22
                    }
                    ToneText {
                        objectName: "waitingText"
                        Layout.fillWidth: true
                        textFormat: Text.StyledText
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                        tone: Tone.Primary
                        font.pixelSize: Fonts.body
                        // Outside data: escaped before it goes into the styled runs.
                        text: "<b>" + escaped(row.model.name) + "</b><font color=\"" + secondaryInk.color
                              + "\">" + strip.model.texts.wantsToReach + "</font><tt>"
                              + escaped(row.model.destination) + "</tt>"
                        // No regular expression: the engine compiles those to machine code in
                        // memory, which the filter cannot vouch for.
                        function escaped(value) {
                            return value.split("&").join("&amp;").split("<").join("&lt;").split(">").join("&gt;")
                        }
                    }
                    SquareButton {
                        objectName: "waitingBlock"
                        kind: SquareButtonStyle.Normal
                        text: strip.model.texts.block
                        onClicked: strip.model.answer(row.model.id, false)
                    }
                    SquareButton {
                        objectName: "waitingAllow"
                        kind: SquareButtonStyle.Primary
                        text: strip.model.texts.allow
                        onClicked: strip.model.answer(row.model.id, true)
                    }
                }
            }
        }
        }
    }
    StateEdge { tone: Tone.AmberMark }

    ToneColor { id: secondaryInk; tone: Tone.Secondary }
}
