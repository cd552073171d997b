import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Lan

// The Network section: the header with the device count, the search and the scan control, then
// the guide (the network could not be read), the device list (new devices first, then the known
// ones and the notification switch) or the empty state. Texts, states and rows come from the model.
Rectangle {
    id: root
    required property var model

    objectName: "networkSection"
    color: Colors.brandBackground
    onVisibleChanged: if (visible) root.model.appear()
    Component.onCompleted: if (visible) root.model.appear()

    component DeviceRows: Column {
        id: rows
        required property var rowsModel
        required property bool isNew
        width: parent ? parent.width : 0
        spacing: 0
        Repeater {
            model: rows.rowsModel
            delegate: Rectangle {
                id: row
                required property string key
                required property string name
                required property string kind
                required property string ip
                required property string mac
                required property string maker
                required property string services
                objectName: "networkRow-" + row.key
                width: rows.width
                height: 44
                color: Colors.brandElevated
                Hairline { anchors.bottom: parent.bottom; width: parent.width }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 12
                    ColumnLayout {
                        Layout.preferredWidth: 220
                        Layout.fillWidth: false
                        spacing: 1
                        Text {
                            text: row.name
                            textFormat: Text.PlainText
                            color: Colors.text
                            font.pixelSize: Fonts.body
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Text {
                            text: row.kind
                            textFormat: Text.PlainText
                            color: Colors.secondaryText
                            font.pixelSize: Fonts.caption
                        }
                    }
                    Text {
                        text: row.ip
                        textFormat: Text.PlainText
                        color: Colors.text
                        font.pixelSize: Fonts.callout
                        font.family: "monospace"
                        Layout.preferredWidth: 120
                    }
                    Text {
                        text: row.mac
                        textFormat: Text.PlainText
                        color: Colors.secondaryText
                        font.pixelSize: Fonts.callout
                        font.family: "monospace"
                        Layout.preferredWidth: 150
                    }
                    Text {
                        text: row.maker
                        textFormat: Text.PlainText
                        color: Colors.secondaryText
                        font.pixelSize: Fonts.callout
                        elide: Text.ElideRight
                        Layout.preferredWidth: 170
                    }
                    Text {
                        text: row.services
                        textFormat: Text.PlainText
                        color: Colors.tertiaryText
                        font.pixelSize: Fonts.caption
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    SquareButton {
                        objectName: "networkSeen-" + row.key
                        visible: rows.isNew
                        kind: SquareButtonStyle.Normal
                        text: root.model.seenLabel
                        onClicked: root.model.markSeen(row.key)
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                SectionTitle {
                    objectName: "networkTitle"
                    title: root.model.title
                    detail: root.model.detail
                }
                Item { Layout.fillWidth: true }
                ToolbarSearchField {
                    objectName: "networkSearch"
                    visible: root.model.showsSearch
                    text: root.model.query
                    prompt: root.model.searchPlaceholder
                    fieldWidth: 200
                    onEdited: text => root.model.setQuery(text)
                }
                Row {
                    visible: root.model.showsProgress
                    spacing: 6
                    BusyIndicator { running: root.model.showsProgress; width: 16; height: 16 }
                    Text {
                        objectName: "networkScanning"
                        text: root.model.progressText
                        textFormat: Text.PlainText
                        color: Colors.secondaryText
                        font.pixelSize: Fonts.caption
                    }
                }
                SquareButton {
                    objectName: "networkScan"
                    visible: !root.model.showsProgress
                    kind: SquareButtonStyle.Normal
                    text: root.model.scanButtonTitle
                    onClicked: root.model.scanNow()
                }
            }
            Text {
                objectName: "networkExplanation"
                Layout.fillWidth: true
                text: root.model.explanation
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Colors.secondaryText
                font.pixelSize: Fonts.callout
            }
        }
        Hairline { Layout.fillWidth: true }

        // The guide: nothing could be read though a way out is known.
        ColumnLayout {
            objectName: "networkGuide"
            visible: root.model.body === NetworkSectionModel.GuideBody
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 24
            Layout.maximumWidth: 680
            spacing: 8
            Text {
                text: root.model.guideHeading
                textFormat: Text.PlainText
                color: Colors.text
                font.pixelSize: Fonts.headline
                font.weight: Font.Medium
            }
            Text {
                Layout.fillWidth: true
                text: root.model.guideText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Colors.secondaryText
                font.pixelSize: Fonts.body
            }
            Item { Layout.fillHeight: true }
        }

        // The empty state.
        Item {
            objectName: "networkEmpty"
            visible: root.model.body === NetworkSectionModel.EmptyBody
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                width: Math.min(460, parent.width - 40)
                spacing: 6
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.emptyTitle
                    textFormat: Text.PlainText
                    color: Colors.text
                    font.pixelSize: Fonts.headline
                    font.weight: Font.Medium
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.emptyDescription
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Colors.secondaryText
                    font.pixelSize: Fonts.callout
                }
            }
        }

        // The device list.
        ScrollView {
            objectName: "networkList"
            visible: root.model.body === NetworkSectionModel.ListBody
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width - 40
                x: 20
                spacing: 20
                Item { Layout.preferredHeight: 0 }
                ColumnLayout {
                    visible: root.model.hasNew
                    Layout.fillWidth: true
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Text {
                            objectName: "networkNewTitle"
                            text: root.model.newTitle
                            textFormat: Text.PlainText
                            color: Colors.toneColors[Tone.AmberMark]
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        Text {
                            Layout.fillWidth: true
                            text: root.model.newExplanation
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Colors.secondaryText
                            font.pixelSize: Fonts.caption
                        }
                        SquareButton {
                            objectName: "networkMarkAllSeen"
                            kind: SquareButtonStyle.Normal
                            text: root.model.markAllSeenLabel
                            onClicked: root.model.markAllSeen()
                        }
                    }
                    DeviceRows { Layout.fillWidth: true; rowsModel: root.model.newRows; isNew: true }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Row {
                        spacing: 8
                        Text {
                            text: root.model.knownTitle
                            textFormat: Text.PlainText
                            color: Colors.text
                            font.pixelSize: Fonts.body
                            font.weight: Font.Medium
                        }
                        Text {
                            objectName: "networkKnownCount"
                            text: root.model.knownCount
                            textFormat: Text.PlainText
                            color: Colors.secondaryText
                            font.pixelSize: Fonts.body
                        }
                    }
                    DeviceRows { Layout.fillWidth: true; rowsModel: root.model.knownRows; isNew: false }
                    Text {
                        objectName: "networkKnownNote"
                        visible: root.model.knownNote.length > 0
                        text: root.model.knownNote
                        textFormat: Text.PlainText
                        color: Colors.secondaryText
                        font.pixelSize: Fonts.callout
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    color: Colors.brandElevated
                    border.color: Colors.brandHairline
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 12
                        ColumnLayout {
                            spacing: 2
                            Text {
                                text: root.model.notifyTitle
                                textFormat: Text.PlainText
                                color: Colors.text
                                font.pixelSize: Fonts.body
                            }
                            Text {
                                objectName: "networkBlockedNote"
                                visible: root.model.notificationsBlocked
                                text: root.model.blockedNote
                                textFormat: Text.PlainText
                                color: Colors.toneColors[Tone.AmberMark]
                                font.pixelSize: Fonts.caption
                            }
                        }
                        Item { Layout.fillWidth: true }
                        OnOffSwitch {
                            objectName: "networkNotify"
                            checked: root.model.notifyEnabled
                            label: root.model.notifyTitle
                            onToggled: on => root.model.setNotifyEnabled(on)
                        }
                    }
                }
                Item { Layout.preferredHeight: 0 }
            }
        }
    }
}
