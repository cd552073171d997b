import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Views

// Step 3 of the set-up: unsecure mode's box, the built-in categories, the user's own servers with
// the field that adds one, and two notes. Unsecure mode is switched on only through its
// confirmation.
ScrollView {
    id: root
    required property InspectorSetupSheetModel model
    readonly property bool addFieldFocused: addField.activeFocus

    objectName: "exclusionsScroll"
    // The confirmation follows the model (opened and closed from here, as Escape closes it itself).
    readonly property bool confirming: root.model.confirmingUnsecure
    onConfirmingChanged: confirming ? confirmation.open() : confirmation.close()
    Component.onCompleted: if (confirming) confirmation.open()
    contentWidth: availableWidth
    clip: true
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

    ColumnLayout {
        width: root.availableWidth
        spacing: 12

        ToneFill {
            objectName: "unsecureBox"
            Layout.fillWidth: true
            implicitHeight: unsecureRow.implicitHeight + 24
            border.width: 1
            outline: root.model.unsecureOutlineTone
            RowLayout {
                id: unsecureRow
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    ToneFill {
                        implicitWidth: badge.implicitWidth + 16
                        implicitHeight: badge.implicitHeight + 4
                        tone: Tone.Red
                        Text {
                            id: badge
                            anchors.centerIn: parent
                            text: root.model.texts.unsecureBadge
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: Fonts.footnote
                            font.weight: Font.Medium
                        }
                    }
                    ToneText {
                        objectName: "unsecureExplanation"
                        Layout.fillWidth: true
                        text: root.model.unsecureExplanation
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: root.model.unsecureWarningTone
                        font.pixelSize: Fonts.callout
                    }
                }
                OnOffSwitch {
                    objectName: "unsecureSwitch"
                    Layout.alignment: Qt.AlignTop
                    checked: root.model.unsecure
                    label: root.model.texts.unsecureLabel
                    tone: Tone.Red
                    onToggled: on => root.model.setUnsecureSwitch(on)
                }
            }
        }

        RowsPlate {
            objectName: "exclusionPlate"
            Layout.fillWidth: true
            Repeater {
                model: root.model.categoryRows
                delegate: Item {
                    id: category
                    required property var model
                    required property int index
                    objectName: "categoryRow" + index
                    Layout.fillWidth: true
                    implicitHeight: categoryLabel.implicitHeight + 12
                    ToneText {
                        id: categoryLabel
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: category.model.label
                        textFormat: Text.PlainText
                        font.strikeout: root.model.unsecure
                        tone: root.model.exclusionTone
                        font.pixelSize: Fonts.callout
                    }
                    ToneText {
                        objectName: "categoryCaption" + index
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: category.model.caption
                        textFormat: Text.PlainText
                        tone: root.model.unsecureWarningTone
                        font.pixelSize: Fonts.caption
                    }
                }
            }
            Repeater {
                model: root.model.hostRows
                delegate: Item {
                    required property string text
                    required property string caption
                    required property string removeLabel
                    required property int index
                    objectName: "hostRow" + index
                    Layout.fillWidth: true
                    implicitHeight: removeButton.implicitHeight + 8
                    ToneText {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.text
                        textFormat: Text.PlainText
                        tone: Tone.Primary
                        font.pixelSize: Fonts.callout
                        font.family: Fonts.monospace
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        ToneText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: caption
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                        SquareButton {
                            id: removeButton
                            objectName: "hostRemove" + index
                            text: "\u2212"
                            kind: SquareButtonStyle.Normal
                            Accessible.name: removeLabel
                            onClicked: root.model.removeExclusion(parent.parent.text)
                        }
                    }
                }
            }
            Item {
                objectName: "addRow"
                Layout.fillWidth: true
                implicitHeight: addButton.implicitHeight + 12
                RowLayout {
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    WellField {
                        id: addField
                        objectName: "exclusionField"
                        Layout.fillWidth: true
                        label: root.model.texts.addLabel
                        prompt: root.model.texts.addPrompt
                        text: root.model.newExclusion
                        mono: true
                        onEdited: text => root.model.setNewExclusion(text)
                        Keys.onReturnPressed: root.model.addExclusion()
                        Keys.onEnterPressed: root.model.addExclusion()
                    }
                    SquareButton {
                        id: addButton
                        objectName: "exclusionAdd"
                        text: root.model.texts.add
                        kind: SquareButtonStyle.Normal
                        enabled: root.model.addEnabled
                        onClicked: root.model.addExclusion()
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            ToneText {
                text: root.model.texts.pinnedTitle
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
            ToneText {
                Layout.fillWidth: true
                text: root.model.texts.pinnedText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            ToneText {
                text: root.model.texts.dataTitle
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
            ToneText {
                Layout.fillWidth: true
                text: root.model.texts.dataText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
        }
    }

    Popup {
        id: confirmation
        objectName: "unsecureConfirmation"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 420
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: root.model.dismissUnsecureConfirmation()
        padding: 18
        background: ToneFill {
            tone: Tone.Raised
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: ColumnLayout {
            spacing: 10
            ToneText {
                Layout.fillWidth: true
                text: root.model.texts.confirmTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Primary
                font.pixelSize: Fonts.headline
                font.weight: Font.Medium
            }
            ToneText {
                Layout.fillWidth: true
                text: root.model.texts.confirmMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.body
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                SquareButton {
                    objectName: "unsecureCancel"
                    text: root.model.texts.cancel
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.dismissUnsecureConfirmation()
                }
                SquareButton {
                    objectName: "unsecureConfirm"
                    text: root.model.texts.confirmAction
                    kind: SquareButtonStyle.Destructive
                    onClicked: root.model.confirmUnsecure()
                }
            }
        }
    }
}
