import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Apps
import Corvane.Inspector.Data
import Corvane.Inspector.Requests

// The request table: ten columns over the workspace's rows, one selected row, the newest row
// followed while nothing is selected and the table is not paused, and an empty state over an
// empty table.
ToneFill {
    id: root
    required property RequestsWorkspaceModel model
    readonly property int rowHeight: 22

    objectName: "inspectorTable"
    tone: Tone.Surface
    clip: true

    HorizontalHeaderView {
        id: header
        objectName: "inspectorTableHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        syncView: table
        clip: true
        delegate: ToneFill {
            required property string display
            implicitHeight: 24
            implicitWidth: 60
            tone: Tone.Surface
            ToneText {
                anchors.fill: parent
                anchors.leftMargin: 6
                verticalAlignment: Text.AlignVCenter
                text: parent.display
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Fonts.caption
                font.weight: Font.Medium
                tone: Tone.Secondary
            }
            ToneFill {
                anchors.right: parent.right
                width: 1
                height: parent.height
                tone: Tone.Hairline
            }
            ToneFill {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                tone: Tone.Hairline
            }
        }
    }

    TableView {
        id: table
        objectName: "inspectorTableView"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        clip: true
        model: root.model.table
        boundsBehavior: Flickable.StopAtBounds
        columnWidthProvider: column => root.model.columnWidth(column, table.width)
        rowHeightProvider: () => root.rowHeight
        onWidthChanged: forceLayout()
        ScrollBar.vertical: ScrollBar {}
        Component.onCompleted: root.model.tableAppeared()

        delegate: Rectangle {
            id: cell
            required property int row
            required property int column
            required property string display
            required property int tone
            required property string iconPath
            required property bool secret
            required property string help
            readonly property bool selected: cell.row === root.model.selectedRow

            implicitHeight: root.rowHeight
            color: cellLook.fill
            InteractionColors { id: cellLook; look: InteractionColors.WellRow; selected: cell.selected; odd: cell.row % 2 === 1 }

            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 6
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                spacing: cell.column === 2 ? 5 : 6
                AppIconView {
                    visible: cell.column === 2
                    anchors.verticalCenter: parent.verticalCenter
                    path: cell.iconPath
                    size: 14
                }
                ToneFill {
                    objectName: "secretChip"
                    visible: cell.secret
                    anchors.verticalCenter: parent.verticalCenter
                    width: secretText.implicitWidth + 10
                    height: secretText.implicitHeight + 2
                    radius: height / 2
                    tone: Tone.AmberTint
                    ToneText {
                        id: secretText
                        anchors.centerIn: parent
                        text: RequestsViewTexts.t.secret
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.footnote
                        font.weight: Font.Medium
                        font.letterSpacing: 0.4
                        tone: Tone.Amber
                    }
                }
                ToneText {
                    objectName: "cellText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x
                    text: cell.display
                    textFormat: Text.PlainText
                    elide: cell.column === 5 ? Text.ElideMiddle : Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Fonts.body
                    font.family: Fonts.family(cell.column !== 2)
                    font.weight: cell.column === 4 ? Font.Medium : Font.Normal
                    tone: cell.tone
                }
            }
            MouseArea {
                id: cellArea
                anchors.fill: parent
                hoverEnabled: cell.help.length > 0
                onClicked: root.model.selectRow(cell.row)
            }
            ToolTip.visible: cellArea.containsMouse && cell.help.length > 0
            ToolTip.text: cell.help
            ToolTip.delay: 800
        }
    }

    Connections {
        target: root.model
        function onFollowNewest(row) { table.positionViewAtRow(row, TableView.AlignBottom) }
    }

    Column {
        objectName: "tableEmptyState"
        visible: root.model.texts.emptyVisible
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 380)
        spacing: 8
        ToneSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.model.texts.emptySymbol
            size: 32
            tone: Tone.Secondary
        }
        ToneText {
            objectName: "emptyTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.model.texts.emptyTitle
            textFormat: Text.PlainText
            font.pixelSize: Fonts.headline
            font.weight: Font.DemiBold
            tone: Tone.Primary
        }
        ToneText {
            objectName: "emptyDescription"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: root.model.texts.emptyDescription
            textFormat: Text.PlainText
            font.pixelSize: Fonts.callout
            tone: Tone.Secondary
        }
    }
}
