import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Views

// Step 2 of the set-up: the root certificate's state, Create and Trust, Export and Remove Trust,
// the "Decrypt HTTPS" switch, and the hint for programs that bring their own trust store.
ColumnLayout {
    id: root
    required property InspectorSetupSheetModel model

    spacing: 12

    HairlineBox {
        Layout.fillWidth: true
        padding: 12
        fill: true
        raised: false
        RowLayout {
            spacing: 10
            ToneSymbol {
                objectName: "certificateSymbol"
                name: root.model.certificateSymbol
                size: 22
                tone: root.model.certificateTone
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                ToneText {
                    objectName: "certificateName"
                    text: root.model.certificateName
                    textFormat: Text.PlainText
                    tone: Tone.Primary
                    font.pixelSize: Fonts.subheadline
                    font.weight: Font.Medium
                }
                ToneText {
                    objectName: "certificateStatus"
                    Layout.fillWidth: true
                    text: root.model.statusLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
            BusyIndicator {
                objectName: "certificateBusy"
                visible: root.model.caBusy
                running: visible
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
            }
        }
    }

    // Which stores hold the root, and why the others do not.
    Column {
        objectName: "certificateStores"
        Layout.fillWidth: true
        visible: root.model.storeRows.count > 0
        spacing: 2
        Repeater {
            model: root.model.storeRows
            delegate: Row {
                id: store
                required property var model
                required property int index
                spacing: 8
                ToneFill {
                    y: 5
                    width: 6
                    height: 6
                    radius: 3
                    tone: store.model.tone
                }
                ToneText {
                    objectName: "certificateStore" + index
                    width: root.width - 14
                    text: store.model.line
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Secondary
                    font.pixelSize: Fonts.callout
                }
            }
        }
    }

    Column {
        Layout.fillWidth: true
        spacing: 4
        Repeater {
            model: root.model.texts.bullets
            delegate: Row {
                required property string modelData
                spacing: 8
                ToneFill {
                    y: 6
                    width: 4
                    height: 4
                    tone: Tone.Accent
                }
                ToneText {
                    width: root.width - 12
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Primary
                    font.pixelSize: Fonts.callout
                }
            }
        }
    }

    RowLayout {
        spacing: 8
        SquareButton {
            objectName: "certificateCreate"
            text: root.model.createTitle
            kind: SquareButtonStyle.Primary
            enabled: root.model.createEnabled
            onClicked: root.model.createAndTrust()
        }
        SquareButton {
            objectName: "certificateExport"
            text: root.model.texts.export
            kind: SquareButtonStyle.Normal
            enabled: root.model.exportEnabled
            onClicked: root.model.exportCertificate()
        }
        SquareButton {
            objectName: "certificateRemoveTrust"
            text: root.model.texts.removeTrust
            kind: SquareButtonStyle.Normal
            enabled: root.model.removeTrustEnabled
            onClicked: root.model.removeTrust()
        }
    }
    ToneText {
        objectName: "certificateError"
        Layout.fillWidth: true
        visible: root.model.caError.length > 0
        text: root.model.caError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Amber
        font.pixelSize: Fonts.callout
    }

    RowLayout {
        spacing: 8
        OnOffSwitch {
            objectName: "decryptSwitch"
            checked: root.model.decrypt
            label: root.model.texts.decryptLabel
            tone: Tone.Accent
            onToggled: on => root.model.setDecrypt(on)
        }
        ToneText {
            text: root.model.texts.decryptLabel
            textFormat: Text.PlainText
            tone: Tone.Primary
            font.pixelSize: Fonts.callout
        }
    }
    ToneText {
        objectName: "decryptHint"
        Layout.fillWidth: true
        text: root.model.decryptHint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        tone: Tone.Secondary
        font.pixelSize: Fonts.caption
    }

    HairlineBox {
        Layout.fillWidth: true
        padding: 12
        fill: true
        raised: false
        ColumnLayout {
            spacing: 4
            ToneText {
                text: root.model.texts.ownStoreHeading
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
            ToneText {
                Layout.fillWidth: true
                text: root.model.texts.ownStoreText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
            }
            ToneTextEdit {
                objectName: "ownStoreLines"
                text: root.model.texts.ownStoreLines
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                tone: Tone.Primary
                font.pixelSize: Fonts.body
                font.family: Fonts.monospace
            }
        }
    }
    Item { Layout.fillHeight: true }
}
