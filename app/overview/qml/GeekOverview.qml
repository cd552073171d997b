import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Devicesview

// The geek dashboard: the lock banner while the network is restricted, the instrument strip with
// the state, its controls and six figures, the camera and microphone strip, then three rows of
// cards: pulse and throughput; the busiest apps and hosts and the recent denials; top traffic,
// data per app and the 30-day usage.
ToneFill {
    id: root
    required property var model
    readonly property var cells: model.cells
    readonly property var figures: model.instruments
    tone: Tone.Background

    ScrollView {
        objectName: "geekOverview"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded
        ColumnLayout {
            width: parent.width
            spacing: 18
            Item { Layout.preferredHeight: 4 }
            Loader {
                objectName: "lockBanner"
                active: root.model.restricted && root.model.bannerLink !== null
                visible: active
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                sourceComponent: NetworkLockBanner { model: root.model.bannerLink }
            }
            InstrumentStrip {
                objectName: "instrumentStrip"
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                leadWidth: 250
                cellMinWidth: 96
                lead: Item {
                    implicitWidth: 250
                    implicitHeight: leadColumn.implicitHeight + 26
                    Accessible.role: Accessible.Grouping
                    Column {
                        id: leadColumn
                        x: 14
                        y: 13
                        width: parent.width - 28
                        spacing: 6
                        Row {
                            spacing: 9
                            ToneSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: root.model.hero.symbol
                                size: 20
                                tone: root.model.hero.tint
                            }
                            ToneText {
                                objectName: "stripTitle"
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.model.hero.title
                                textFormat: Text.PlainText
                                tone: root.model.hero.tint
                                font.pixelSize: Fonts.largeTitle
                                font.weight: Font.Medium
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: Fonts.title3
                            }
                        }
                        ToneText {
                            objectName: "stripDetail"
                            width: parent.width
                            text: root.model.hero.detail
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                        Item { width: 1; height: 2 }
                        ProtectionControls {
                            objectName: "stripControls"
                            model: root.model
                            compact: true
                        }
                    }
                    StateEdge { tone: root.model.hero.tint }
                }
                InstrumentCell {
                    objectName: "cellConnections"
                    title: root.cells[0].title
                    value: root.cells[0].value
                    detail: root.cells[0].detail
                    tone: root.cells[0].tint
                    share: ({ allowed: Number(root.figures.allowed), denied: Number(root.figures.denied),
                              asked: Number(root.figures.asked) })
                }
                InstrumentCell {
                    objectName: "cellAllowed"
                    title: root.cells[1].title
                    value: root.cells[1].value
                    detail: root.cells[1].detail
                    tone: root.cells[1].tint
                }
                InstrumentCell {
                    objectName: "cellDenied"
                    title: root.cells[2].title
                    value: root.cells[2].value
                    detail: root.cells[2].detail
                    tone: root.cells[2].tint
                }
                InstrumentCell {
                    objectName: "cellAsked"
                    title: root.cells[3].title
                    value: root.cells[3].value
                    detail: root.cells[3].detail
                    tone: Tone.Amber
                }
                InstrumentCell {
                    objectName: "cellActiveRules"
                    title: root.cells[4].title
                    value: root.cells[4].value
                    detail: root.cells[4].detail
                    tone: root.cells[4].tint
                }
                InstrumentCell {
                    objectName: "cellDefault"
                    title: root.cells[5].title
                    value: root.cells[5].value
                    detail: root.cells[5].detail
                    tone: root.cells[5].tint
                }
            }
            DeviceStatusStrip {
                objectName: "deviceStrip"
                visible: root.model.deviceStrip !== null
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                model: root.model.deviceStrip
            }
            WaitingStrip {
                objectName: "waitingStrip"
                visible: root.model.waiting.count > 0
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                model: root.model
            }
            WeightedColumns {
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                weights: [1.55, 1]
                spacing: 18
                minColumnWidth: 260
                PulseCard { objectName: "pulseCard"; model: root.model }
                ThroughputCard { objectName: "throughputCard"; model: root.model }
            }
            WeightedColumns {
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                weights: [1, 1, 1]
                spacing: 18
                minColumnWidth: 190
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
                    monospaced: true
                }
                RecentDenials { objectName: "recentDenials"; model: root.model }
            }
            WeightedColumns {
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.bottomMargin: 22
                weights: [1, 1, 1.2]
                spacing: 18
                minColumnWidth: 230
                TopTrafficCard { objectName: "topTrafficCard"; model: root.model }
                DataPerAppCard { objectName: "dataPerAppCard"; model: root.model }
                DataUsageCard { objectName: "dataUsageCard"; model: root.model }
            }
        }
    }
}
