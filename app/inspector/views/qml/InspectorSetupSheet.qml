import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Views

// The Inspector's three-step set-up sheet, 660 by 600: the title line with the progress marks,
// the step shown, and the footer with Cancel (Escape), Back, and Next or Start Capturing (Return).
ToneFill {
    id: root
    required property InspectorSetupSheetModel model

    objectName: "inspectorSetupSheet"
    implicitWidth: 660
    implicitHeight: 600
    tone: Tone.Surface

    Shortcut {
        sequences: ["Return", "Enter"]
        context: Qt.WindowShortcut
        enabled: root.visible && !root.model.confirmingUnsecure && !exclusionsStep.addFieldFocused
        onActivated: root.model.pressDefault()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 6
            ToneText {
                text: root.model.frameTitle
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "setupProgress"
                spacing: 4
                Accessible.role: Accessible.ProgressBar
                Accessible.name: root.model.progressLabel
                Repeater {
                    model: 3
                    delegate: Rectangle {
                        id: stepMark
                        required property int index
                        objectName: "setupMark" + index
                        width: 22
                        height: 3
                        color: stepLook.fill
                        InteractionColors { id: stepLook; look: InteractionColors.StepMark; selected: stepMark.index < root.model.step }
                    }
                }
            }
        }
        Hairline { Layout.fillWidth: true }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            ColumnLayout {
                id: stepColumn
                anchors.fill: parent
                anchors.margins: 20
                spacing: 14
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    ToneText {
                        objectName: "setupStepLine"
                        text: root.model.stepLine
                        textFormat: Text.PlainText
                        tone: Tone.Accent
                        font.pixelSize: Fonts.footnote
                        font.weight: Font.Medium
                        font.letterSpacing: 0.6
                    }
                    ToneText {
                        objectName: "setupStepTitle"
                        text: root.model.stepTitle
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.title2
                        font.weight: Font.Medium
                    }
                    ToneText {
                        objectName: "setupStepSubtitle"
                        Layout.fillWidth: true
                        text: root.model.stepSubtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.callout
                    }
                }
                InspectorSetupPrograms {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: root.model.step === 1
                    model: root.model
                }
                InspectorSetupCertificate {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: root.model.step === 2
                    model: root.model
                }
                InspectorSetupExclusions {
                    id: exclusionsStep
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: root.model.step !== 1 && root.model.step !== 2
                    model: root.model
                }
            }
        }

        Hairline { Layout.fillWidth: true }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            spacing: 8
            SquareButton {
                objectName: "setupCancel"
                text: root.model.texts.cancel
                kind: SquareButtonStyle.Normal
                onClicked: root.model.cancel()
            }
            Item { Layout.fillWidth: true }
            SquareButton {
                objectName: "setupBack"
                visible: root.model.backVisible
                text: root.model.texts.back
                kind: SquareButtonStyle.Normal
                onClicked: root.model.back()
            }
            SquareButton {
                objectName: "setupNext"
                visible: root.model.nextVisible
                enabled: root.model.nextEnabled
                text: root.model.texts.next
                kind: SquareButtonStyle.Primary
                onClicked: root.model.next()
            }
            SquareButton {
                objectName: "setupStart"
                visible: root.model.startVisible
                enabled: root.model.startEnabled
                text: root.model.texts.start
                kind: SquareButtonStyle.Primary
                onClicked: root.model.startCapturing()
            }
        }
    }
}
