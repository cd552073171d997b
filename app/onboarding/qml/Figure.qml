import QtQuick
import Corvane.Kit

// A captioned figure in a sunken well: the caption above whatever content it is given, framed by
// `edge` or, left clear, by the hairline.
Rectangle {
    id: figure
    required property string caption
    property color edge: "transparent"
    default property alias content: body.data
    readonly property color frameColor: look.outcomeBorder

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 28
    color: wellInk.color
    border.width: 1
    border.color: look.outcomeBorder

    OutlineStyle {
        id: look
        tint: figure.edge
    }
    Column {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 9
        CapLabel {
            objectName: "figureCaption"
            width: parent.width
            text: figure.caption
        }
        Column {
            id: body
            width: parent.width
            spacing: 8
        }
    }

    ToneColor { id: wellInk; tone: Tone.Well }
}
