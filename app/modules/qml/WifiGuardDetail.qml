import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// The public Wi-Fi guard module's panel: the network in use with what the guard makes of it, then
// the trusted networks, each with a way to forget it.
ColumnLayout {
    id: root
    required property WifiGuardDetailModel model

    objectName: "wifiGuardDetail"
    spacing: 12

    RowsPlate {
        Layout.fillWidth: true
        RowChrome {
            RowLayout {
                spacing: 12
                SymbolImage {
                    Layout.alignment: Qt.AlignVCenter
                    name: "wifi"
                    size: 18
                    color: Colors.toneColors[root.model.currentSymbolTone]
                    Accessible.ignored: true
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        text: root.model.currentTitle
                        textFormat: Text.PlainText
                        color: Colors.secondaryText
                        font.pixelSize: Fonts.caption
                    }
                    Text {
                        objectName: "currentNetwork"
                        Layout.fillWidth: true
                        text: root.model.currentText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Colors.text
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                    }
                    // What the guard makes of it, under the name so a narrow pane never cuts it.
                    RowLayout {
                        visible: root.model.currentVerdict.length > 0
                        Layout.fillWidth: true
                        spacing: 5
                        StatusDot { visible: root.model.currentDotShown; tone: root.model.currentTone; size: 7 }
                        Text {
                            objectName: "currentVerdict"
                            Layout.fillWidth: true
                            text: root.model.currentVerdict
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Colors.secondaryText
                            font.pixelSize: Fonts.caption
                        }
                    }
                }
            }
        }
    }

    RowsPlate {
        objectName: "trustedNetworks"
        Layout.fillWidth: true
        RowChrome {
            Text {
                text: root.model.trustedTitle
                textFormat: Text.PlainText
                color: Colors.text
                font.pixelSize: Fonts.body
                font.weight: Font.Medium
            }
        }
        RowChrome {
            visible: !root.model.hasTrusted
            Text {
                objectName: "trustedEmpty"
                text: root.model.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.secondaryText
                font.pixelSize: Fonts.callout
            }
        }
        Repeater {
            model: root.model.networks
            delegate: RowChrome {
                id: networkRow
                required property string networkId
                required property string title
                required property string detail
                objectName: "trusted-" + networkId
                RowLayout {
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: networkRow.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Colors.text
                            font.pixelSize: Fonts.callout
                        }
                        Text {
                            Layout.fillWidth: true
                            text: networkRow.detail
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Colors.secondaryText
                            font.pixelSize: Fonts.caption
                        }
                    }
                    SquareButton {
                        objectName: "forget-" + networkRow.networkId
                        kind: SquareButtonStyle.Normal
                        text: root.model.forgetTitle
                        Accessible.name: root.model.forgetTitle + " " + networkRow.title
                        onClicked: root.model.forget(networkRow.networkId)
                    }
                }
            }
        }
    }
}
