import QtQuick
import Corvane.Kit
import Corvane.Rules

// A bar of three labelled segments sharing the width 4 : 2 : 1 after two 3-point gaps, each lit
// when the rule names its field.
Item {
    id: meter
    required property bool host
    required property bool port
    required property bool transport
    readonly property real unit: Math.max(0, (width - 6) / 7)

    implicitWidth: 260
    implicitHeight: 26
    Accessible.role: Accessible.StaticText
    Accessible.name: RulesTexts.specificityLabel(host, port, transport)

    Row {
        spacing: 3
        Repeater {
            model: [{ lit: meter.host, weight: 4, label: RulesTexts.t.meterHost },
                    { lit: meter.port, weight: 2, label: RulesTexts.t.meterPort },
                    { lit: meter.transport, weight: 1, label: RulesTexts.t.meterProtocol }]
            delegate: Rectangle {
                id: segment
                required property var modelData
                required property int index
                objectName: "meterSegment" + index
                readonly property bool lit: modelData.lit
                width: meter.unit * modelData.weight
                height: meter.height
                color: segmentLook.fill
                border.width: 1
                border.color: segmentLook.border
                clip: true
                InteractionColors { id: segmentLook; look: InteractionColors.Meter; selected: segment.lit }
                Text {
                    x: 6
                    width: parent.width - 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.modelData.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 7
                    font.pixelSize: Fonts.footnote
                    color: segmentLook.ink
                }
            }
        }
    }
}
