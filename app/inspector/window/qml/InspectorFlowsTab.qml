import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Composerflows

// The Flows tab: the flow list beside the selected flow's editor, or the panel that offers a new
// flow when none is selected, and the "Flows" alert.
ToneFill {
    id: root
    required property var model

    objectName: "flowsTab"
    tone: Tone.Background

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal
        handle: ToneFill {
            implicitWidth: 1
            implicitHeight: 1
            tone: Tone.Hairline
        }
        FlowList {
            SplitView.minimumWidth: 200
            SplitView.preferredWidth: 230
            SplitView.maximumWidth: 320
            model: root.model.flowList
        }
        ToneFill {
            objectName: "flowDetail"
            SplitView.minimumWidth: 520
            SplitView.fillWidth: true
            tone: Tone.Surface
            FlowEditor {
                anchors.fill: parent
                visible: root.model.hasSelectedFlow
                model: root.model.flowEditor
            }
            ColumnLayout {
                objectName: "noFlowPanel"
                visible: !root.model.hasSelectedFlow
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 420)
                spacing: 10
                ToneSymbol {
                    Layout.alignment: Qt.AlignHCenter
                    name: root.model.emptySymbol
                    size: 30
                    tone: Tone.Secondary
                }
                ToneText {
                    objectName: "noFlowTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.model.emptyTitle
                    font.pixelSize: Fonts.headline
                    font.weight: Font.DemiBold
                    tone: Tone.Primary
                }
                ToneText {
                    objectName: "noFlowDescription"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.model.emptyDescription
                    font.pixelSize: Fonts.body
                    tone: Tone.Secondary
                }
                SquareButton {
                    objectName: "newFlowButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    kind: SquareButtonStyle.Primary
                    text: root.model.newFlowTitle
                    onClicked: root.model.newFlow()
                }
            }
        }
    }

    InspectorAlert {
        objectName: "flowsAlert"
        shown: root.model.alertShown
        heading: root.model.alertTitle
        message: root.model.alertMessage
        buttonTitle: root.model.alertButton
        onDismissed: root.model.dismissAlert()
    }
}
