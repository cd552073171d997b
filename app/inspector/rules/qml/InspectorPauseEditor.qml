import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Rules

// The pause editor of one held item: the countdown strip, the held message to edit (method and
// URL, or the status), its headers and body, the answer column, and the button bar.
ToneFill {
    id: root
    required property InspectorPauseEditorModel model

    tone: Tone.Background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Countdown strip.
        ToneFill {
            objectName: "countdownStrip"
            Layout.fillWidth: true
            implicitHeight: stripRow.implicitHeight + 24
            tone: Tone.AmberStrip
            Accessible.role: Accessible.StaticText
            Accessible.name: root.model.title + ". " + root.model.countdown
            ToneFill {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                tone: Tone.AmberMark
            }
            RowLayout {
                id: stripRow
                x: 20
                width: parent.width - 40
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                ToneFill {
                    width: 10
                    height: 10
                    tone: Tone.AmberMark
                }
                ToneText {
                    objectName: "pauseTitle"
                    text: root.model.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    // The title is read whole up to most of the strip; the countdown beside it wraps
                    // rather than lose the end of its sentence.
                    Layout.maximumWidth: stripRow.width * 0.6
                    tone: Tone.Primary
                    font.pixelSize: Fonts.callout
                    font.weight: Font.Medium
                }
                ToneText {
                    id: countdownLabel
                    objectName: "countdownText"
                    Layout.fillWidth: true
                    text: root.model.countdown
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    tone: Tone.Amber
                    font.pixelSize: Fonts.body
                }
            }
        }

        // What became of an answer the filter did not take.
        EdgeBanner {
            objectName: "outcomeBanner"
            visible: root.model.outcomeText.length > 0
            Layout.fillWidth: true
            tone: root.model.outcomeTone
            symbol: "exclamationmark.triangle"
            text: root.model.outcomeText
            SquareButton {
                objectName: "dismissOutcome"
                visible: root.model.outcomeIsFinal
                text: InspectorPauseTexts.t.ok
                kind: SquareButtonStyle.Normal
                onClicked: root.model.dismissOutcome()
            }
        }

        ScrollView {
            id: scroll
            objectName: "pauseScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            ColumnLayout {
                x: 20
                y: 20
                width: scroll.availableWidth - 40
                spacing: 14

                // Method and URL of a held request.
                RowLayout {
                    visible: !root.model.isResponse
                    Layout.fillWidth: true
                    spacing: 10
                    ColumnLayout {
                        spacing: 4
                        Layout.alignment: Qt.AlignBottom
                        ToneText { text: InspectorPauseTexts.t.method; textFormat: Text.PlainText; tone: Tone.Secondary; font.pixelSize: Fonts.caption }
                        Row {
                            spacing: 0
                            WellField {
                                objectName: "methodField"
                                width: 84
                                label: InspectorPauseTexts.t.method
                                prompt: InspectorPauseTexts.t.methodPrompt
                                mono: true
                                text: root.model.method
                                onEdited: typed => root.model.setMethod(typed)
                            }
                            Rectangle {
                                objectName: "methodMenuButton"
                                width: 22
                                height: parent.height
                                color: "transparent"
                                Accessible.role: Accessible.ButtonMenu
                                Accessible.name: InspectorPauseTexts.t.chooseMethod
                                ToneSymbol {
                                    anchors.centerIn: parent
                                    name: "chevron.down"
                                    size: 10
                                    tone: Tone.Secondary
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: methodMenu.popup()
                                }
                                Menu {
                                    id: methodMenu
                                    objectName: "methodMenu"
                                    Repeater {
                                        model: root.model.methods
                                        MenuItem {
                                            required property string modelData
                                            objectName: "method" + modelData
                                            text: modelData
                                            onTriggered: root.model.setMethod(modelData)
                                        }
                                    }
                                }
                            }
                        }
                    }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignBottom
                        ToneText { text: InspectorPauseTexts.t.url; textFormat: Text.PlainText; tone: Tone.Secondary; font.pixelSize: Fonts.caption }
                        WellField {
                            objectName: "urlField"
                            Layout.fillWidth: true
                            label: InspectorPauseTexts.t.url
                            prompt: InspectorPauseTexts.t.urlPrompt
                            mono: true
                            text: root.model.url
                            onEdited: typed => root.model.setUrl(typed)
                        }
                    }
                }

                // Status of a held response.
                ColumnLayout {
                    visible: root.model.isResponse
                    Layout.fillWidth: true
                    spacing: 6
                    ToneText { text: InspectorPauseTexts.t.statusSent; textFormat: Text.PlainText; tone: Tone.Secondary; font.pixelSize: Fonts.caption }
                    RowLayout {
                        spacing: 12
                        ToneFill {
                            objectName: "statusBox"
                            implicitWidth: 76
                            implicitHeight: statusInput.implicitHeight + 12
                            tone: Tone.Well
                            border.width: 1
                            outline: root.model.statusOutlineTone
                            ToneTextInput {
                                id: statusInput
                                objectName: "statusField"
                                anchors.fill: parent
                                anchors.margins: 6
                                horizontalAlignment: TextInput.AlignHCenter
                                verticalAlignment: TextInput.AlignVCenter
                                text: root.model.status
                                tone: Tone.Primary
                                font.pixelSize: Fonts.display
                                font.weight: Font.Medium
                                font.family: Fonts.monospace
                                Accessible.role: Accessible.EditableText
                                Accessible.name: InspectorPauseTexts.t.statusSent
                                onTextEdited: root.model.setStatus(text)
                            }
                            ToneText {
                                anchors.centerIn: parent
                                visible: statusInput.text.length === 0
                                text: root.model.statusPrompt
                                textFormat: Text.PlainText
                                tone: Tone.Tertiary
                                font: statusInput.font
                            }
                        }
                        ToneText {
                            objectName: "statusHint"
                            text: root.model.statusHint
                            textFormat: Text.PlainText
                            tone: root.model.statusHintTone
                            font.pixelSize: root.model.statusValid ? Fonts.headline : Fonts.body
                            font.weight: Font.Medium
                            Accessible.name: root.model.statusReasonLabel
                        }
                    }
                    ToneText {
                        objectName: "forRequest"
                        Layout.fillWidth: true
                        text: root.model.forRequest
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.body
                        font.family: Fonts.monospace
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        ToneText { text: InspectorPauseTexts.t.headers; textFormat: Text.PlainText; tone: Tone.Secondary; font.pixelSize: Fonts.caption }
                        ToneFill {
                            objectName: "headerList"
                            Layout.fillWidth: true
                            implicitHeight: headerColumn.implicitHeight + 8
                            tone: Tone.Surface
                            border.width: 1
                            outline: Tone.Hairline
                            Column {
                                id: headerColumn
                                y: 4
                                width: parent.width
                                Repeater {
                                    model: root.model.headers
                                    delegate: Rectangle {
                                        id: headerRow
                                        required property int index
                                        required property string name
                                        required property string value
                                        required property string mark
                                        required property string removeLabel
                                        objectName: "headerRow" + index
                                        width: headerColumn.width
                                        implicitHeight: rowLine.implicitHeight + 6
                                        color: headerLook.fill
                                        InteractionColors { id: headerLook; look: InteractionColors.MarkedWash; selected: headerRow.mark.length > 0 }
                                        RowLayout {
                                            id: rowLine
                                            x: 8
                                            width: parent.width - 16
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: 4
                                            ToneTextInput {
                                                objectName: "headerName" + headerRow.index
                                                Layout.preferredWidth: 150
                                                autoScroll: activeFocus
                                                text: headerRow.name
                                                clip: true
                                                tone: Tone.Accent
                                                font.pixelSize: Fonts.body
                                                font.family: Fonts.monospace
                                                Accessible.name: InspectorPauseTexts.t.name
                                                onTextEdited: root.model.setHeaderName(headerRow.index, text)
                                                ToneText {
                                                    visible: parent.text.length === 0
                                                    text: InspectorPauseTexts.t.name
                                                    textFormat: Text.PlainText
                                                    tone: Tone.Tertiary
                                                    font: parent.font
                                                }
                                            }
                                            ToneText { text: ":"; textFormat: Text.PlainText; tone: Tone.Secondary; font.pixelSize: Fonts.body; font.family: Fonts.monospace }
                                            ToneTextInput {
                                                objectName: "headerValue" + headerRow.index
                                                Layout.fillWidth: true
                                                // A long value shows its beginning until it is edited.
                                                autoScroll: activeFocus
                                                text: headerRow.value
                                                clip: true
                                                tone: Tone.Primary
                                                font.pixelSize: Fonts.body
                                                font.family: Fonts.monospace
                                                Accessible.name: InspectorPauseTexts.t.value
                                                onTextEdited: root.model.setHeaderValue(headerRow.index, text)
                                                ToneText {
                                                    visible: parent.text.length === 0
                                                    text: InspectorPauseTexts.t.value
                                                    textFormat: Text.PlainText
                                                    tone: Tone.Tertiary
                                                    font: parent.font
                                                }
                                            }
                                            ToneText {
                                                objectName: "headerMark" + headerRow.index
                                                visible: headerRow.mark.length > 0
                                                text: headerRow.mark
                                                textFormat: Text.PlainText
                                                tone: Tone.Secondary
                                                font.pixelSize: Fonts.footnote
                                            }
                                            Item {
                                                implicitWidth: 14
                                                implicitHeight: 14
                                                Accessible.role: Accessible.Button
                                                Accessible.name: headerRow.removeLabel
                                                ToneSymbol {
                                                    anchors.centerIn: parent
                                                    name: "xmark"
                                                    size: 9
                                                    tone: Tone.Tertiary
                                                }
                                                MouseArea {
                                                    objectName: "removeHeader" + headerRow.index
                                                    anchors.fill: parent
                                                    onClicked: root.model.removeHeader(headerRow.index)
                                                }
                                            }
                                        }
                                    }
                                }
                                Item {
                                    width: headerColumn.width
                                    implicitHeight: addRow.implicitHeight + 10
                                    Row {
                                        id: addRow
                                        x: 8
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 4
                                        ToneSymbol { name: "plus"; size: 10; tone: Tone.Accent; anchors.verticalCenter: parent.verticalCenter }
                                        ToneText { text: InspectorPauseTexts.t.addHeader; textFormat: Text.PlainText; tone: Tone.Accent; font.pixelSize: Fonts.caption }
                                    }
                                    MouseArea {
                                        objectName: "addHeader"
                                        anchors.fill: parent
                                        Accessible.role: Accessible.Button
                                        Accessible.name: InspectorPauseTexts.t.addHeader
                                        onClicked: root.model.addHeader()
                                    }
                                }
                            }
                        }
                        ToneText {
                            Layout.topMargin: 6
                            text: InspectorPauseTexts.t.body
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                        ToneFill {
                            objectName: "bodyEditor"
                            visible: root.model.bodyState === 0
                            Layout.fillWidth: true
                            implicitHeight: Math.max(160, bodyEdit.implicitHeight + 8)
                            tone: Tone.Surface
                            border.width: 1
                            outline: Tone.Hairline
                            ToneTextEdit {
                                id: bodyEdit
                                objectName: "bodyText"
                                anchors.fill: parent
                                anchors.margins: 4
                                text: root.model.bodyText
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.WrapAnywhere
                                selectByMouse: true
                                tone: Tone.Primary
                                font.pixelSize: Fonts.body
                                font.family: Fonts.monospace
                                onTextChanged: if (text !== root.model.bodyText) root.model.setBodyText(text)
                            }
                        }
                        ToneText {
                            objectName: "bodyNote"
                            visible: root.model.bodyState !== 0
                            Layout.fillWidth: true
                            text: root.model.bodyNote
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.body
                        }
                        ToneText {
                            objectName: "problemText"
                            visible: root.model.problem.length > 0
                            Layout.fillWidth: true
                            text: root.model.problem
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            tone: Tone.Red
                            font.pixelSize: Fonts.body
                        }
                    }

                    // Answer column.
                    ColumnLayout {
                        Layout.preferredWidth: 260
                        Layout.maximumWidth: 260
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        ToneText {
                            text: root.model.answerCaption
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.caption
                        }
                        ToneFill {
                            objectName: "answerBox"
                            Layout.fillWidth: true
                            implicitHeight: answerColumn.implicitHeight + 24
                            tone: Tone.Surface
                            border.width: 1
                            outline: Tone.Hairline
                            Column {
                                id: answerColumn
                                x: 12
                                y: 12
                                width: parent.width - 24
                                spacing: 10
                                Repeater {
                                    model: root.model.answerOptions
                                    delegate: PauseChoice {
                                        required property var modelData
                                        objectName: "answer" + modelData.value
                                        width: answerColumn.width
                                        radio: true
                                        label: modelData.label
                                        checked: root.model.answer === modelData.value
                                        onPicked: root.model.setAnswer(modelData.value)
                                    }
                                }
                                // Mock response.
                                Column {
                                    visible: root.model.answer === 1
                                    width: answerColumn.width
                                    spacing: 6
                                    Row {
                                        spacing: 6
                                        WellField {
                                            objectName: "mockStatusField"
                                            width: 56
                                            label: InspectorPauseTexts.t.statusCode
                                            prompt: "200"
                                            mono: true
                                            text: root.model.mockStatus
                                            onEdited: typed => root.model.setMockStatus(typed)
                                        }
                                        SquareButton {
                                            objectName: "mockFileButton"
                                            text: root.model.mockFileButton
                                            kind: SquareButtonStyle.Normal
                                            onClicked: root.model.toggleMockFile()
                                        }
                                    }
                                    ToneText {
                                        objectName: "mockFileName"
                                        visible: root.model.hasMockFile
                                        width: parent.width
                                        text: root.model.mockFileName
                                        textFormat: Text.PlainText
                                        elide: Text.ElideMiddle
                                        tone: Tone.Secondary
                                        font.pixelSize: Fonts.body
                                        font.family: Fonts.monospace
                                    }
                                    ToneFill {
                                        visible: !root.model.hasMockFile
                                        width: parent.width
                                        height: 70
                                        tone: Tone.Well
                                        border.width: 1
                                        outline: Tone.Hairline
                                        ToneTextEdit {
                                            objectName: "mockBody"
                                            anchors.fill: parent
                                            anchors.margins: 3
                                            clip: true
                                            text: root.model.mockBody
                                            textFormat: TextEdit.PlainText
                                            wrapMode: TextEdit.WrapAnywhere
                                            tone: Tone.Primary
                                            font.pixelSize: Fonts.body
                                            font.family: Fonts.monospace
                                            onTextChanged: if (text !== root.model.mockBody) root.model.setMockBody(text)
                                        }
                                    }
                                }
                                // Delay.
                                Row {
                                    visible: root.model.answer === 3
                                    spacing: 8
                                    SquareButton {
                                        objectName: "delayLess"
                                        text: "\u2212"
                                        kind: SquareButtonStyle.Normal
                                        enabled: root.model.delaySeconds > 1
                                        onClicked: root.model.setDelaySeconds(root.model.delaySeconds - 1)
                                    }
                                    ToneText {
                                        objectName: "delayText"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: root.model.delayText
                                        textFormat: Text.PlainText
                                        tone: Tone.Primary
                                        font.pixelSize: Fonts.body
                                    }
                                    SquareButton {
                                        objectName: "delayMore"
                                        text: "+"
                                        kind: SquareButtonStyle.Normal
                                        enabled: root.model.delaySeconds < 60
                                        onClicked: root.model.setDelaySeconds(root.model.delaySeconds + 1)
                                    }
                                }
                            }
                        }
                        PauseChoice {
                            objectName: "pauseResponseToggle"
                            visible: !root.model.isResponse
                            Layout.topMargin: 6
                            Layout.fillWidth: true
                            label: InspectorPauseTexts.t.alsoPauseResponse
                            checked: root.model.pauseResponse
                            onPicked: root.model.setPauseResponse(!root.model.pauseResponse)
                        }
                        PauseChoice {
                            objectName: "saveRewriteToggle"
                            Layout.fillWidth: true
                            enabled: root.model.rewriteToggleEnabled
                            label: InspectorPauseTexts.t.saveAsRewriteRule
                            checked: root.model.saveAsRewrite
                            onPicked: root.model.setSaveAsRewrite(!root.model.saveAsRewrite)
                        }
                    }
                }
                Item { implicitHeight: 6 }
            }
        }

        // Button bar.
        ToneFill {
            objectName: "buttonBar"
            Layout.fillWidth: true
            implicitHeight: bar.implicitHeight + 28
            tone: Tone.Surface
            RowLayout {
                id: bar
                x: 20
                width: parent.width - 40
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                enabled: !root.model.sending
                Item { Layout.fillWidth: true }
                SquareButton {
                    objectName: "abortButton"
                    text: InspectorPauseTexts.t.abort
                    kind: SquareButtonStyle.Normal
                    HoverHandler { id: abortHover }
                    ToolTip.text: InspectorPauseTexts.t.abortHelp
                    ToolTip.visible: abortHover.hovered
                    onClicked: root.model.abort()
                }
                SquareButton {
                    objectName: "continueButton"
                    text: InspectorPauseTexts.t.continueUnchanged
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.continueUnchanged()
                }
                SquareButton {
                    objectName: "executeButton"
                    text: InspectorPauseTexts.t.execute
                    kind: SquareButtonStyle.Primary
                    enabled: root.model.canExecute
                    HoverHandler { id: executeHover }
                    ToolTip.text: InspectorPauseTexts.t.executeHelp
                    ToolTip.visible: executeHover.hovered
                    onClicked: root.model.execute()
                }
            }
        }
    }
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: !root.model.sending && root.model.canExecute
        onActivated: root.model.execute()
    }
    Shortcut {
        sequence: "Escape"
        enabled: !root.model.sending
        onActivated: root.model.continueUnchanged()
    }
}
