import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The camera and the microphone on one line, each with who uses it now, or that monitoring is
// off; an amber bar along the leading edge while either is in use; the button to the section.
HairlineBox {
    id: strip
    required property var model
    objectName: "deviceStatusStrip"
    padding: 0
    // The line keeps its own insets.
    fill: false
    raised: false
    implicitHeight: line.implicitHeight + 24

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 0

        Row {
            objectName: "deviceHalves"
            visible: strip.model.monitoring
            spacing: 0
            Repeater {
                model: strip.model.halves
                delegate: Row {
                    id: half
                    required property var model
                    required property int index
                    objectName: "deviceHalf-" + half.model.key
                    spacing: 0
                    // The divider between the two halves.
                    Rectangle {
                        visible: half.index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: 37
                        height: 28
                        color: "transparent"
                        ToneFill { anchors.centerIn: parent; width: 1; height: parent.height; tone: Tone.BoxOutline }
                    }
                    Row {
                        spacing: 10
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: half.model.title + ", " + half.model.summary
                        Item {
                            width: 20
                            height: 20
                            anchors.verticalCenter: parent.verticalCenter
                            ToneSymbol {
                                anchors.centerIn: parent
                                name: half.model.symbol
                                size: 18
                                tone: half.model.symbolTone
                            }
                        }
                        Column {
                            spacing: 1
                            anchors.verticalCenter: parent.verticalCenter
                            ToneText {
                                text: half.model.title
                                textFormat: Text.PlainText
                                tone: Tone.Primary
                                font.pixelSize: Fonts.callout
                                font.weight: Font.Medium
                            }
                            ToneText {
                                objectName: "deviceSummary-" + half.model.key
                                text: half.model.summary
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, Math.max(80, (strip.width - 200) / 2 - 70))
                                tone: half.model.summaryTone
                                font.pixelSize: Fonts.callout
                            }
                        }
                    }
                }
            }
        }
        Row {
            objectName: "deviceMonitoringOff"
            visible: !strip.model.monitoring
            spacing: 10
            ToneSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: strip.model.offSymbol
                size: 18
                tone: Tone.Secondary
            }
            ToneText {
                anchors.verticalCenter: parent.verticalCenter
                text: strip.model.offText
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
        }
        Item { Layout.fillWidth: true }
        SquareButton {
            objectName: "deviceStripDetails"
            kind: SquareButtonStyle.Link
            text: strip.model.buttonTitle
            onClicked: strip.model.openDetails()
        }
    }
    ToneFill {
        objectName: "deviceStripEdge"
        visible: strip.model.edgeLit
        width: 3
        height: parent.height
        tone: Tone.AmberMark
    }
}
