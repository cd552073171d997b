import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Devicesview
import Corvane.Rules

// The simple dashboard: is protection working, which restrictions hold, what waits for a decision,
// where traffic goes and who sends it, whether camera or microphone are in use, and which apps still
// need a decision.
ToneFill {
    id: root
    required property var model
    tone: Tone.Background

    ScrollView {
        objectName: "simpleOverview"
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: 18
            ProtectionHero {
                objectName: "protectionHero"
                Layout.fillWidth: true
                Layout.topMargin: 22
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                model: root.model
            }
            RestrictionPanel {
                objectName: "restrictionPanel"
                visible: root.model.judging
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                travel: root.model.travelControl
                lock: root.model.lockControl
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
                weights: [1, 1.15]
                spacing: 18
                minColumnWidth: 300
                OverviewMapCard { objectName: "mapCard"; model: root.model }
                TopTrafficCard { objectName: "topTrafficCard"; model: root.model }
            }
            DeviceStatusStrip {
                objectName: "deviceStrip"
                visible: root.model.deviceStrip !== null
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                model: root.model.deviceStrip
            }
            DecisionGroupedApps {
                objectName: "decisionGroupedApps"
                Layout.fillWidth: true
                Layout.leftMargin: 22
                Layout.rightMargin: 22
                Layout.bottomMargin: 22
                model: root.model
            }
        }
    }
}
