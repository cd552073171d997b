import QtQuick
import Corvane.Kit
import Corvane.Inspector.Composerkit
import Corvane.Inspector.Composersheets

// The capture comparison sheet's content: the captured and the Composer summary, the Headers and
// Body tabs with the legend, and the diff; "Send the request first." until there is a response.
Item {
    id: sheet
    required property var model

    ToneText {
        objectName: "compareWaiting"
        anchors.centerIn: parent
        visible: !sheet.model.ready
        text: sheet.model.waitingText
        textFormat: Text.PlainText
        font.pixelSize: Fonts.body
        tone: Tone.Secondary
    }

    Item {
        anchors.fill: parent
        visible: sheet.model.ready

        Row {
            id: summary
            objectName: "compareSummary"
            x: 14
            y: 14
            spacing: 24
            SummaryColumn { column: sheet.model.captured; objectName: "compareCaptured" }
            SummaryColumn { column: sheet.model.composer; objectName: "compareComposer" }
        }
        Hairline {
            id: summaryLine
            y: summary.y + summary.height + 14
            width: parent.width
        }
        Item {
            id: controls
            objectName: "compareControls"
            anchors.top: summaryLine.bottom
            width: parent.width
            height: partTabs.implicitHeight + 4
            ComposerTabStrip {
                id: partTabs
                objectName: "compareParts"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                tabs: sheet.model.parts
                selection: sheet.model.part
                onPicked: (tab) => sheet.model.selectPart(tab)
            }
            ToneText {
                objectName: "compareLegend"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.model.legend
                textFormat: Text.PlainText
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
        }
        Hairline {
            id: controlsLine
            anchors.top: controls.bottom
            width: parent.width
        }
        DiffView {
            objectName: "compareDiff"
            anchors.top: controlsLine.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            lines: sheet.model.lines
            emptyNote: sheet.model.emptyNote
            emptyText: sheet.model.bothEmptyText
            showsEmpty: sheet.model.showsBothEmpty
        }
    }

    component SummaryColumn: Column {
        required property var column
        spacing: 3
        ComposerSectionLabel { label: parent.column.title }
        ToneText {
            text: parent.column.status
            textFormat: Text.PlainText
            font.family: Fonts.systemMonospace
            font.pixelSize: Fonts.callout
            font.weight: Font.Medium
            tone: Tone.Primary
        }
        ToneText {
            text: parent.column.figures
            textFormat: Text.PlainText
            font.pixelSize: Fonts.caption
            tone: Tone.Secondary
        }
    }
}
