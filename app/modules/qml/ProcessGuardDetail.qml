import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// The process guard module's panel: the guard's set-up steps, each done, under way, failed or not
// yet, its mode once every step is done, and the note while no guard reports.
ColumnLayout {
    id: root
    required property ProcessGuardDetailModel model

    objectName: "processGuardDetail"
    spacing: 12

    RowsPlate {
        Layout.fillWidth: true
        RowChrome {
            Text {
                text: root.model.stepsTitle
                textFormat: Text.PlainText
                color: Colors.text
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
            }
        }
        Repeater {
            model: root.model.steps
            delegate: RowChrome {
                id: stepRow
                required property var modelData
                objectName: "guardStep-" + modelData.step
                RowLayout {
                    spacing: 12
                    // The step's mark: a tick once done, a cross when it failed, a ring otherwise.
                    Item {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 1
                        width: 18
                        height: 18
                        Accessible.ignored: true
                        SymbolImage {
                            anchors.centerIn: parent
                            visible: stepRow.modelData.marked
                            name: stepRow.modelData.symbol
                            size: 16
                            color: Colors.toneColors[stepRow.modelData.markTone]
                        }
                        Rectangle {
                            anchors.centerIn: parent
                            visible: !stepRow.modelData.marked
                            width: 12
                            height: 12
                            radius: 6
                            color: Colors.toneColors[stepRow.modelData.ringFill]
                            border.width: 1
                            border.color: Colors.toneColors[stepRow.modelData.ringOutline]
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: stepRow.modelData.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Colors.toneColors[stepRow.modelData.titleTone]
                            font.pixelSize: Fonts.callout
                            font.weight: stepRow.modelData.emphasized ? Font.Medium : Font.Normal
                        }
                        Text {
                            Layout.fillWidth: true
                            text: stepRow.modelData.detail
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Colors.secondaryText
                            font.pixelSize: Fonts.caption
                        }
                    }
                    Text {
                        objectName: "guardStepState-" + stepRow.modelData.step
                        Layout.alignment: Qt.AlignTop
                        text: stepRow.modelData.stateText
                        textFormat: Text.PlainText
                        color: Colors.toneColors[stepRow.modelData.stateTone]
                        font.pixelSize: Fonts.caption
                    }
                }
            }
        }
        RowChrome {
            visible: root.model.watching
            RowLayout {
                spacing: 12
                Text {
                    text: root.model.modeTitle
                    textFormat: Text.PlainText
                    color: Colors.secondaryText
                    font.pixelSize: Fonts.callout
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "guardMode"
                    text: root.model.modeText
                    textFormat: Text.PlainText
                    color: Colors.text
                    font.pixelSize: Fonts.callout
                    font.weight: Font.Medium
                }
            }
        }
    }
    Text {
        objectName: "guardNote"
        visible: text.length > 0
        Layout.fillWidth: true
        text: root.model.note
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Colors.secondaryText
        font.pixelSize: Fonts.caption
    }
}
