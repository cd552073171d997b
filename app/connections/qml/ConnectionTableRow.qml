import QtQuick
import Corvane.Kit
import Corvane.Connections
import Corvane.Apps

// One flow's row of the geek table, its cells laid out by the header's columns.
Rectangle {
    id: row
    required property var columns
    required property bool selected
    required property int index
    required property string rowId
    required property string time
    required property int verdict
    required property string verdictLabel
    required property string app
    required property string appPath
    required property string pid
    required property string team
    required property string signingID
    required property bool isUnsigned
    required property string host
    required property bool isUnresolved
    required property string address
    required property string port
    required property string transport
    required property bool isInbound
    required property string directionLabel
    required property string rule
    required property bool isDefaultRule
    required property var cellTones
    required property string directionSymbol
    signal clicked()
    signal doubleClicked()
    signal menuRequested(real x, real y)

    height: 24
    color: rowLook.fill
    InteractionColors { id: rowLook; look: InteractionColors.Row; selected: row.selected; odd: row.index % 2 === 1 }

    Row {
        height: parent.height
        Repeater {
            model: row.columns
            Item {
                required property var modelData
                width: modelData.width
                height: row.height
                clip: true
                Loader {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    sourceComponent: row.cellView(modelData.cell)
                    property string columnId: modelData.id
                    property bool elideEnd: modelData.elideEnd
                }
            }
        }
    }
    function cellView(cell) {
        switch (cell) {
        case GeekConnectionsModel.VerdictCell: return chipCell
        case GeekConnectionsModel.AppCell: return appCell
        case GeekConnectionsModel.DirectionCell: return directionCell
        case GeekConnectionsModel.PortCell: return portCell
        default: return textCell
        }
    }
    Component {
        id: textCell
        ToneText {
            readonly property string columnId: parent ? parent.columnId : ""
            readonly property bool elideEnd: parent ? parent.elideEnd : false
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            font.family: Fonts.monospace
            font.pixelSize: Fonts.body
            elide: elideEnd ? Text.ElideRight : Text.ElideMiddle
            text: ({ time: row.time, pid: row.pid, team: row.team, signingID: row.signingID, host: row.host,
                     address: row.address, rule: row.rule })[columnId] || ""
            tone: row.cellTones[columnId]
        }
    }
    Component { id: chipCell; Item { VerdictChip { anchors.verticalCenter: parent.verticalCenter; verdict: row.verdict; title: row.verdictLabel } } }
    Component {
        id: appCell
        Row {
            spacing: 6
            AppIconView { anchors.verticalCenter: parent.verticalCenter; path: row.appPath; size: 16 }
            ToneText { anchors.verticalCenter: parent.verticalCenter; text: row.app; textFormat: Text.PlainText; font.pixelSize: Fonts.body; tone: Tone.Primary; elide: Text.ElideRight }
        }
    }
    Component {
        id: portCell
        Row {
            spacing: 4
            ToneText { anchors.verticalCenter: parent.verticalCenter; text: row.port; font.family: Fonts.monospace; font.pixelSize: Fonts.body; tone: Tone.Primary }
            ToneText { anchors.verticalCenter: parent.verticalCenter; text: row.transport; font.family: Fonts.monospace; font.pixelSize: Fonts.body; tone: Tone.Tertiary }
        }
    }
    Component {
        id: directionCell
        Item {
            Accessible.name: row.directionLabel
            ToneSymbol { anchors.verticalCenter: parent.verticalCenter; name: row.directionSymbol; size: 14; tone: Tone.Secondary }
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            row.clicked()
            if (mouse.button === Qt.RightButton) row.menuRequested(mouse.x, mouse.y)
        }
        onDoubleClicked: row.doubleClicked()
    }
}
