import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// One big figure of a counter strip with its title and detail line. With `actionable` the whole
// cell is a button that signals `activated` (the caller filters its list and marks the cell
// selected); a selected cell is raised and underlined in the accent. `cellId` names it within its
// strip.
Item {
    id: cell
    required property string cellId
    required property string value
    required property string title
    required property string detail
    // The tint: the kit tone a model hands, the only colour a view gives.
    property int tone: Tone.Clear
    readonly property color tint: Colors.toneColors[tone]
    property bool selected: false
    property bool actionable: false
    signal activated()

    implicitWidth: Math.max(figure.implicitWidth, titleText.implicitWidth, detailText.implicitWidth) + 32
    implicitHeight: stack.implicitHeight + 24
    // Equal shares of the strip's width, whatever each figure's own width.
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    Layout.fillHeight: true
    Accessible.role: actionable ? Accessible.Button : Accessible.StaticText
    Accessible.name: value + ", " + title + ", " + detail
    Accessible.description: actionable ? KitTexts.counterCellHint() : ""
    Accessible.selected: actionable && selected
    Accessible.onPressAction: if (actionable) activated()

    PlateStyle {
        id: style
        selected: cell.selected
    }
    Rectangle {
        objectName: "counterFill"
        anchors.fill: parent
        color: style.counterFill
    }
    Column {
        id: stack
        x: 16
        y: 12
        width: cell.width - 32
        spacing: 2
        Text {
            id: figure
            objectName: "counterValue"
            width: parent.width
            text: cell.value
            textFormat: Text.PlainText
            color: cell.tint
            font.pixelSize: Fonts.display
            font.weight: Font.Medium
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Fonts.headline
        }
        Text {
            id: titleText
            width: parent.width
            text: cell.title
            textFormat: Text.PlainText
            color: Colors.text
            font.pixelSize: Fonts.body
            font.weight: Font.Medium
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Fonts.footnote
        }
        Text {
            id: detailText
            width: parent.width
            text: cell.detail
            textFormat: Text.PlainText
            color: Colors.secondaryText
            font.pixelSize: Fonts.footnote
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Fonts.micro
        }
    }
    Rectangle {
        objectName: "counterBar"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 2
        color: style.counterBar
    }
    MouseArea {
        objectName: "counterArea"
        anchors.fill: parent
        enabled: cell.actionable
        onClicked: cell.activated()
    }
}
