import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The Camera & Mic section: the title, then, while monitoring is on, the live cards of the camera
// and the microphone, today's timeline and the past uses; while it is off, that and the switch.
ToneFill {
    id: root
    required property var model
    objectName: "devicesSection"
    tone: Tone.Background

    ColumnLayout {
        id: offState
        objectName: "devicesOff"
        visible: !root.model.monitoring
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 48)
        spacing: 10
        ToneSymbol {
            Layout.alignment: Qt.AlignHCenter
            name: root.model.offSymbol
            size: 36
            tone: Tone.Secondary
        }
        ToneText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.model.offTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Primary
            font.pixelSize: Fonts.headline
            font.weight: Font.DemiBold
        }
        ToneText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.model.offText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.Secondary
            font.pixelSize: Fonts.callout
        }
        SquareButton {
            objectName: "devicesTurnOn"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            kind: SquareButtonStyle.Primary
            text: root.model.turnOnTitle
            onClicked: root.model.turnOnMonitoring()
        }
    }

    Flickable {
        objectName: "devicesList"
        visible: root.model.monitoring
        anchors.fill: parent
        contentHeight: content.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 18

            SectionTitle {
                title: root.model.title
                detail: root.model.detail
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                LiveDeviceCard {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    model: root.model.camera
                }
                LiveDeviceCard {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.fillHeight: true
                    model: root.model.microphone
                }
            }
            DeviceTodayTimeline {
                Layout.fillWidth: true
                model: root.model.timeline
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    PlateCaption { text: root.model.historyCaption }
                    Item { Layout.fillWidth: true }
                    SquareButton {
                        objectName: "devicesClearHistory"
                        visible: root.model.hasHistory
                        kind: SquareButtonStyle.Normal
                        text: root.model.clearTitle
                        onClicked: root.model.clearHistory()
                    }
                }
                HairlineBox {
                    Layout.fillWidth: true
                    padding: 0
                    fill: false
                    raised: false
                    Column {
                        width: parent.width
                        RowLayout {
                            visible: root.model.hasHistory
                            x: 12
                            width: parent.width - 24
                            height: 28
                            spacing: 12
                            PlateHeaderText { text: root.model.appHeader; Layout.fillWidth: true }
                            PlateHeaderText { text: root.model.deviceHeader; Layout.preferredWidth: 110; Layout.fillWidth: false }
                            PlateHeaderText { text: root.model.startedHeader; Layout.preferredWidth: 110; Layout.fillWidth: false }
                            PlateHeaderText {
                                text: root.model.durationHeader
                                Layout.preferredWidth: 80
                                Layout.fillWidth: false
                                alignment: Qt.AlignRight | Qt.AlignVCenter
                            }
                        }
                        Repeater {
                            model: root.model.history
                            delegate: Column {
                                id: past
                                required property string key
                                required property string iconPath
                                required property bool showsIcon
                                required property string title
                                required property string device
                                required property string deviceSymbol
                                required property string started
                                required property string duration
                                objectName: "historyRow-" + key
                                width: parent.width
                                Hairline { width: parent.width }
                                RowLayout {
                                    x: 12
                                    width: parent.width - 24
                                    height: 36
                                    spacing: 12
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: 8
                                        UsageAppIcon { path: past.iconPath; known: past.showsIcon; size: 20 }
                                        ToneText {
                                            Layout.fillWidth: true
                                            text: past.title
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            tone: Tone.Primary
                                            font.pixelSize: Fonts.body
                                        }
                                    }
                                    RowLayout {
                                        Layout.preferredWidth: 110
                                        Layout.fillWidth: false
                                        spacing: 6
                                        ToneSymbol {
                                            Layout.preferredWidth: 14
                                            name: past.deviceSymbol
                                            size: 12
                                            tone: Tone.Secondary
                                        }
                                        ToneText {
                                            text: past.device
                                            textFormat: Text.PlainText
                                            tone: Tone.Secondary
                                            font.pixelSize: Fonts.callout
                                        }
                                    }
                                    ToneText {
                                        Layout.preferredWidth: 110
                                        text: past.started
                                        textFormat: Text.PlainText
                                        tone: Tone.Secondary
                                        font.pixelSize: Fonts.callout
                                    }
                                    ToneText {
                                        Layout.preferredWidth: 80
                                        horizontalAlignment: Text.AlignRight
                                        text: past.duration
                                        textFormat: Text.PlainText
                                        tone: Tone.Primary
                                        font.pixelSize: Fonts.callout
                                    }
                                }
                            }
                        }
                        ToneText {
                            objectName: "devicesHistoryEmpty"
                            visible: !root.model.hasHistory
                            x: 12
                            height: 40
                            verticalAlignment: Text.AlignVCenter
                            text: root.model.historyEmpty
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.callout
                        }
                    }
                }
            }
        }
    }
}
