import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The geek dashboard: the instrument strip with the state and the log's counters, then the cards
// of traffic, usage and the busiest servers and programs.
Rectangle {
    id: root
    required property var model
    readonly property var figures: model.instruments
    color: Colors.brandBackground

    ScrollView {
        objectName: "geekOverview"
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 14
            InstrumentStrip {
                objectName: "instrumentStrip"
                Layout.fillWidth: true
                Layout.topMargin: 18
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                leadWidth: 230
                cellMinWidth: 92
                lead: Item {
                    implicitWidth: 230
                    implicitHeight: leadColumn.implicitHeight + 24
                    Column {
                    id: leadColumn
                    x: 14
                    y: 12
                    spacing: 4
                    Row {
                        spacing: 8
                        SymbolImage {
                            name: root.model.hero.symbol
                            size: 18
                            color: Colors.toneColors[root.model.hero.tint]
                        }
                        Text {
                            objectName: "stripTitle"
                            text: root.model.hero.title
                            textFormat: Text.PlainText
                            color: Colors.toneColors[root.model.hero.tint]
                            font.pixelSize: Fonts.headline
                            font.weight: Font.Medium
                        }
                    }
                    Text {
                        objectName: "stripDetail"
                        width: 204
                        text: root.model.hero.detail
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: Colors.secondaryText
                        font.pixelSize: Fonts.caption
                    }
                }
                }
                InstrumentCell {
                    objectName: "cellConnections"
                    title: root.model.texts.connections
                    value: root.figures.connections
                    tint: Colors.text
                    share: ({ allowed: Number(root.figures.allowed), denied: Number(root.figures.denied),
                              asked: Number(root.figures.asked) })
                }
                InstrumentCell {
                    objectName: "cellBlocked"
                    title: root.model.texts.blocked
                    value: root.figures.denied
                    tint: Colors.brandRed
                }
                InstrumentCell {
                    objectName: "cellAsked"
                    title: root.model.texts.asked
                    value: root.figures.asked
                    tint: Colors.brandAmber
                }
                InstrumentCell {
                    objectName: "cellPrograms"
                    title: root.model.texts.programs
                    value: root.figures.programs
                    tint: Colors.text
                }
                InstrumentCell {
                    objectName: "cellHosts"
                    title: root.model.texts.hosts
                    value: root.figures.hosts
                    tint: Colors.text
                }
            }
            WaitingStrip {
                objectName: "waitingStrip"
                visible: root.model.waiting.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                model: root.model
            }
            WeightedColumns {
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                weights: [1, 1]
                spacing: 14
                minColumnWidth: 300
                TopTrafficCard { objectName: "topTrafficCard"; model: root.model }
                DataUsageCard { objectName: "dataUsageCard"; model: root.model }
            }
            WeightedColumns {
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.bottomMargin: 18
                weights: [1, 1]
                spacing: 14
                minColumnWidth: 300
                TopListCard {
                    objectName: "topAppsCard"
                    model: root.model
                    title: root.model.texts.topAppsTitle
                    rows: root.model.topApps
                    kind: "app"
                    opensPrograms: true
                }
                TopListCard {
                    objectName: "topHostsCard"
                    model: root.model
                    title: root.model.texts.topHostsTitle
                    rows: root.model.topHosts
                    kind: "host"
                }
            }
        }
    }
}
