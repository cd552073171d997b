import QtQuick
import QtQuick.Controls
import Corvane.Kit

// The agent sessions, newest first: the program, the time span, the number of calls and the cost;
// a click picks the session.
Rectangle {
    id: root
    required property var model

    objectName: "agentSessionList"
    color: Colors.brandSurface

    Text {
        id: heading
        objectName: "sessionListTitle"
        x: 14
        y: 12
        text: root.model.title
        font.pixelSize: Fonts.caption
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
        color: Colors.secondaryText
    }

    ScrollView {
        id: scroll
        anchors.top: heading.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Column {
            width: scroll.availableWidth
            Repeater {
                model: root.model.rows
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "sessionRow" + index
                    width: parent ? parent.width : 0
                    height: rowColumn.implicitHeight + 16
                    color: row.modelData.selected ? Colors.brandSelection
                                                  : (rowArea.containsMouse ? Colors.brandRaisedSurface : "transparent")
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.modelData.title + ", " + row.modelData.span
                    Accessible.selected: row.modelData.selected

                    Rectangle {
                        visible: row.modelData.selected
                        width: 3
                        height: parent.height
                        color: Colors.brandAccent
                    }
                    Column {
                        id: rowColumn
                        x: 14
                        y: 8
                        width: row.width - 28
                        spacing: 2
                        Row {
                            width: parent.width
                            spacing: 6
                            Text {
                                objectName: "sessionTitle"
                                width: parent.width - (secretDot.visible ? secretDot.width + 6 : 0)
                                text: row.modelData.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Fonts.body
                                font.weight: Font.Medium
                                color: Colors.text
                            }
                            Rectangle {
                                id: secretDot
                                objectName: "sessionSecretMark"
                                visible: row.modelData.secrets
                                anchors.verticalCenter: parent.verticalCenter
                                width: 7
                                height: 7
                                radius: 3.5
                                color: Colors.brandAmber
                            }
                        }
                        Text {
                            objectName: "sessionSpan"
                            width: parent.width
                            text: row.modelData.span
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.footnote
                            color: Colors.secondaryText
                        }
                        Row {
                            width: parent.width
                            Text {
                                objectName: "sessionCalls"
                                width: parent.width - sessionCost.width
                                text: row.modelData.calls
                                textFormat: Text.PlainText
                                font.pixelSize: Fonts.footnote
                                color: Colors.secondaryText
                            }
                            Text {
                                id: sessionCost
                                objectName: "sessionCost"
                                text: row.modelData.cost
                                textFormat: Text.PlainText
                                font.pixelSize: Fonts.footnote
                                color: Colors.text
                            }
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Colors.brandHairline
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.model.select(row.modelData.id)
                    }
                }
            }
        }
    }
}
