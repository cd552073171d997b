import QtQuick
import QtQuick.Controls
import Corvane.Kit

// One agent session: its program and time span, four tiles (calls, tokens, cost, errors), the
// calls table with model, tokens, cost, status, outcome tag and what the call did, and the switch
// that shows only the calls that carried a secret.
Rectangle {
    id: root
    required property var model

    objectName: "agentSessionMain"
    color: Colors.brandBackground

    function tagInk(tone) {
        switch (tone) {
        case "error": return Colors.brandRed
        case "running": return Colors.rulesAmber
        case "tools": return Colors.brandAccent
        default: return Colors.secondaryText
        }
    }
    function tagTint(tone) {
        switch (tone) {
        case "error": return Colors.plateRedTint
        case "running": return Colors.amberTint
        case "tools": return Colors.accentTint
        default: return Colors.brandRaisedSurface
        }
    }

    Column {
        id: header
        x: 18
        y: 14
        width: root.width - 36
        spacing: 3
        Text {
            objectName: "sessionMainTitle"
            width: parent.width
            text: root.model.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Fonts.title3
            font.weight: Font.DemiBold
            color: Colors.text
        }
        Text {
            objectName: "sessionMainSubtitle"
            width: parent.width
            text: root.model.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: Fonts.footnote
            color: Colors.secondaryText
        }
    }

    Row {
        id: tiles
        objectName: "sessionTiles"
        anchors.top: header.bottom
        anchors.topMargin: 12
        x: 18
        width: root.width - 36
        spacing: 8
        Repeater {
            model: root.model.tiles
            delegate: Rectangle {
                id: tile
                required property var modelData
                required property int index
                objectName: "sessionTile" + index
                width: (tiles.width - 3 * tiles.spacing) / 4
                height: tileColumn.implicitHeight + 18
                color: Colors.brandSurface
                border.width: 1
                border.color: Colors.brandHairline
                Column {
                    id: tileColumn
                    x: 10
                    y: 9
                    width: tile.width - 20
                    spacing: 2
                    Text {
                        text: tile.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.caption
                        font.capitalization: Font.AllUppercase
                        color: Colors.secondaryText
                    }
                    Text {
                        objectName: "tileValue"
                        width: parent.width
                        text: tile.modelData.value
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Fonts.title3
                        font.weight: Font.Medium
                        color: Colors.text
                    }
                    Text {
                        objectName: "tileNote"
                        width: parent.width
                        text: tile.modelData.note
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Fonts.caption
                        color: Colors.secondaryText
                    }
                }
            }
        }
    }

    Item {
        id: bar
        anchors.top: tiles.bottom
        anchors.topMargin: 14
        x: 18
        width: root.width - 36
        height: 22
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.model.callsTitle
            font.pixelSize: Fonts.body
            font.weight: Font.DemiBold
            color: Colors.text
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7
            visible: root.model.hasSecrets
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.secretsSwitch
                font.pixelSize: Fonts.footnote
                color: Colors.secondaryText
            }
            OnOffSwitch {
                objectName: "secretsOnlySwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: root.model.secretsOnly
                label: root.model.secretsSwitch
                tint: Colors.brandAmber
                onToggled: (on) => root.model.setSecretsOnly(on)
            }
        }
    }

    Rectangle {
        id: columnsRow
        anchors.top: bar.bottom
        anchors.topMargin: 8
        width: root.width
        height: 24
        color: Colors.brandSurface
        Row {
            x: 18
            width: root.width - 36
            height: parent.height
            spacing: 8
            Repeater {
                model: root.model.columns
                delegate: Text {
                    required property var modelData
                    width: modelData.width > 0 ? modelData.width : Math.max(40, columnsRow.width - 36 - 432 - 48)
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    text: modelData.title
                    elide: Text.ElideRight
                    font.pixelSize: Fonts.caption
                    font.weight: Font.Medium
                    color: Colors.secondaryText
                }
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Colors.brandHairline }
    }

    ScrollView {
        id: scroll
        anchors.top: columnsRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded
        Column {
            width: scroll.availableWidth
            Text {
                objectName: "noCallRows"
                visible: root.model.rows.length === 0
                x: 18
                topPadding: 14
                text: root.model.emptyRows
                font.pixelSize: Fonts.footnote
                color: Colors.secondaryText
            }
            Repeater {
                model: root.model.rows
                delegate: Rectangle {
                    id: callRow
                    required property var modelData
                    required property int index
                    objectName: "callRow" + index
                    width: scroll.availableWidth
                    height: 26
                    color: index % 2 === 1 ? Colors.brandSurface : "transparent"
                    Accessible.role: Accessible.Row
                    Accessible.name: modelData.time + ", " + modelData.model + ", " + modelData.headline
                    Rectangle {
                        visible: callRow.modelData.secret
                        width: 3
                        height: parent.height
                        color: Colors.brandAmber
                    }
                    Row {
                        x: 18
                        width: parent.width - 36
                        height: parent.height
                        spacing: 8
                        Text {
                            width: 38
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.time
                            font.pixelSize: Fonts.footnote
                            font.family: Fonts.monospace
                            color: Colors.secondaryText
                        }
                        Text {
                            objectName: "callModel"
                            width: 128
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.model
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.footnote
                            color: Colors.text
                        }
                        Text {
                            width: 76
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.tokens
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.footnote
                            color: Colors.text
                        }
                        Text {
                            objectName: "callCost"
                            width: 64
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.cost
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.footnote
                            color: Colors.text
                            ToolTip.visible: costArea.containsMouse && callRow.modelData.costTip.length > 0
                            ToolTip.text: callRow.modelData.costTip
                            MouseArea { id: costArea; anchors.fill: parent; hoverEnabled: true }
                        }
                        Text {
                            width: 38
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.status
                            font.pixelSize: Fonts.footnote
                            color: Colors.secondaryText
                        }
                        Item {
                            width: 88
                            height: parent.height
                            TintTag {
                                objectName: "callTag"
                                visible: callRow.modelData.tag.length > 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width)
                                title: callRow.modelData.tag
                                ink: root.tagInk(callRow.modelData.tone)
                                tint: root.tagTint(callRow.modelData.tone)
                            }
                        }
                        Text {
                            objectName: "callHeadline"
                            width: Math.max(40, callRow.width - 36 - 432 - 48)
                            anchors.verticalCenter: parent.verticalCenter
                            text: callRow.modelData.headline
                            textFormat: Text.PlainText
                            maximumLineCount: 1
                            elide: Text.ElideRight
                            font.pixelSize: Fonts.footnote
                            color: Colors.text
                            ToolTip.visible: headlineArea.containsMouse && text.length > 0
                            ToolTip.text: callRow.modelData.headline
                            MouseArea { id: headlineArea; anchors.fill: parent; hoverEnabled: true }
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        id: footer
        anchors.bottom: parent.bottom
        width: root.width
        height: 26
        color: Colors.brandSurface
        Rectangle { width: parent.width; height: 1; color: Colors.brandHairline }
        Text {
            objectName: "pricesLine"
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 36
            text: root.model.pricesLine
            elide: Text.ElideRight
            font.pixelSize: Fonts.caption
            color: Colors.secondaryText
        }
    }
}
