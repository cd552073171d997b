import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Traffic

// The monthly limit editor under a row: the amount, GB or MB, Set (or Return) and Cancel.
RowLayout {
    id: editor
    required property var list
    spacing: 8

    ToneText {
        objectName: "editorPrompt"
        text: TrafficTexts.t.monthlyBudgetFor + editor.list.editingName
        textFormat: Text.PlainText
        tone: Tone.Secondary
        font.pixelSize: Fonts.callout
        maximumLineCount: 1
        elide: Text.ElideRight
        Layout.maximumWidth: 260
    }
    ToneFill {
        implicitWidth: 72 + 16
        implicitHeight: amount.implicitHeight + 6
        tone: Tone.Elevated
        border.width: 1
        outline: Tone.PlateHairline
        ToneTextInput {
            id: amount
            objectName: "budgetAmount"
            x: 8
            width: 72
            anchors.verticalCenter: parent.verticalCenter
            text: editor.list.draftAmount
            clip: true
            focus: true
            tone: Tone.Primary
            font.pixelSize: Fonts.callout
            font.family: Fonts.monospace
            Accessible.role: Accessible.EditableText
            Accessible.name: TrafficTexts.t.amount
            onTextEdited: editor.list.setDraftAmount(text)
            onAccepted: editor.list.save()
            Component.onCompleted: forceActiveFocus()
        }
        ToneText {
            anchors.fill: amount
            visible: amount.text.length === 0
            text: TrafficTexts.t.amount
            textFormat: Text.PlainText
            tone: Tone.Tertiary
            font: amount.font
        }
    }
    FlatSegmented {
        objectName: "budgetUnit"
        label: TrafficTexts.t.unit
        options: [
            { value: "gigabytes", title: TrafficTexts.t.gb, tone: Tone.Accent },
            { value: "megabytes", title: TrafficTexts.t.mb, tone: Tone.Accent }
        ]
        selection: editor.list.draftUnit
        onPicked: value => editor.list.setDraftUnit(value)
    }
    SquareButton {
        objectName: "setBudget"
        text: TrafficTexts.t.set
        kind: SquareButtonStyle.Primary
        enabled: editor.list.canSave
        onClicked: editor.list.save()
    }
    SquareButton {
        objectName: "cancelBudget"
        text: TrafficTexts.t.cancel
        kind: SquareButtonStyle.Link
        onClicked: editor.list.cancel()
    }
    Item { Layout.fillWidth: true }
}
