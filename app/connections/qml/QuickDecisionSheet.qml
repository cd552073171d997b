import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Connections
import Corvane.Apps

// One flow becomes a block or allow rule: what it covers, how long it lasts, a sentence of its
// effect and the confirmation. Escape cancels, Return confirms.
ToneFill {
    id: sheet
    required property QuickDecisionModel model
    width: 440
    implicitHeight: column.implicitHeight
    height: implicitHeight
    tone: Tone.Raised
    outline: Tone.Hairline
    radius: 10
    focus: true
    // The sheet takes the keys while it is up, so Return and Escape answer it.
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: sheet.model.cancel()
    Keys.onReturnPressed: sheet.model.confirm()
    Keys.onEnterPressed: sheet.model.confirm()

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.margins: 20
            spacing: 12
            AppIconView { path: sheet.model.appPath; size: 40 }
            ColumnLayout {
                spacing: 2
                ToneText { objectName: "quickTitle"; text: sheet.model.title; font.pixelSize: Fonts.subheadline; font.bold: true; tone: Tone.Primary }
                ToneText { text: sheet.model.appName; textFormat: Text.PlainText; tone: Tone.Secondary; elide: Text.ElideRight }
            }
            Item { Layout.fillWidth: true }
        }
        Hairline { Layout.fillWidth: true }
        ColumnLayout {
            Layout.margins: 20
            spacing: 16
            ColumnLayout {
                spacing: 6
                ToneText { text: sheet.model.caption.toUpperCase(); font.pixelSize: Fonts.caption; font.weight: Font.Medium; font.letterSpacing: 0.4; tone: Tone.Secondary }
                FlatSegmented {
                    objectName: "granularityPicker"
                    label: sheet.model.caption
                    options: sheet.model.granularityOptions.map(o => ({ value: o.value, title: o.title, tone: Tone.Accent }))
                    selection: sheet.model.granularity
                    onPicked: value => sheet.model.granularity = value
                }
            }
            ColumnLayout {
                spacing: 6
                ToneText { text: sheet.model.rememberCaption.toUpperCase(); font.pixelSize: Fonts.caption; font.weight: Font.Medium; font.letterSpacing: 0.4; tone: Tone.Secondary }
                FlatSegmented {
                    objectName: "scopePicker"
                    label: sheet.model.rememberCaption
                    options: sheet.model.scopeOptions.filter(o => o.enabled).map(o => ({ value: o.value, title: o.title, tone: Tone.Accent }))
                    selection: sheet.model.scope
                    onPicked: value => sheet.model.scope = value
                }
            }
            ToneText {
                objectName: "quickSummary"
                Layout.preferredWidth: 400
                text: sheet.model.summary
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Fonts.body
                tone: Tone.Secondary
            }
        }
        Hairline { Layout.fillWidth: true }
        RowLayout {
            Layout.margins: 20
            Button { objectName: "quickCancel"; text: sheet.model.cancelTitle; onClicked: sheet.model.cancel() }
            Item { Layout.fillWidth: true }
            ToneColor {
                id: confirmFill
                tone: sheet.model.confirmTone
            }
            Button {
                objectName: "quickConfirm"
                text: sheet.model.confirmTitle
                highlighted: true
                palette.button: confirmFill.color
                palette.buttonText: "white"
                onClicked: sheet.model.confirm()
            }
        }
    }
}
