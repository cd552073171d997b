import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Ruleeditor

// The rule editor sheet: the kind (for a new rule), the title, what the rule matches and the form
// of its kind; Cancel and Add rule or Save below, with the first problem of a failed save.
// Ctrl+Return saves, Escape cancels.
ToneFill {
    id: editor
    required property InspectorRuleEditorModel model
    readonly property var t: model.texts

    implicitWidth: 620
    implicitHeight: 620
    tone: Tone.Surface
    Component.onCompleted: editor.model.loadOnce()

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        context: Qt.WindowShortcut
        onActivated: editor.model.save()
    }
    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        onActivated: editor.model.cancel()
    }

    // A caption, the control, and a help line below when there is one.
    component Field: ColumnLayout {
        id: field
        required property string caption
        property string help: ""
        default property alias control: slot.data
        spacing: 4
        ToneText {
            text: field.caption
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }
        // Sized by its one control's implicit size, never by its own width, so the layout settles.
        Item {
            id: slot
            Layout.fillWidth: true
            implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
            implicitHeight: children.length > 0 ? children[0].height : 0
        }
        ToneText {
            visible: field.help.length > 0
            Layout.fillWidth: true
            text: field.help
            textFormat: Text.PlainText
            elide: Text.ElideRight
            tone: Tone.Tertiary
            font.pixelSize: Fonts.caption
        }
    }

    // A well field that shows the start of a text longer than itself until the user moves in it.
    component FormField: WellField {
        Component.onCompleted: showStart()
    }

    component Note: ToneText {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        tone: Tone.Secondary
        font.pixelSize: Fonts.body
    }

    // A multi-line text area on the well colour; typing signals `edited`.
    component TextBox: ToneFill {
        id: box
        required property string label
        required property string text
        required property string inputName
        property real minimumHeight: 54
        signal edited(string text)
        implicitHeight: Math.max(minimumHeight, input.contentHeight + 8)
        tone: Tone.Well
        border.width: 1
        outline: Tone.Hairline
        ToneTextEdit {
            id: input
            objectName: box.inputName
            anchors.fill: parent
            anchors.margins: 4
            text: box.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            selectByMouse: true
            tone: Tone.Primary
            selectedTextTone: Tone.Primary
            font.pixelSize: Fonts.body
            font.family: Fonts.monospace
            Accessible.role: Accessible.EditableText
            Accessible.name: box.label
            onTextChanged: if (text !== box.text) box.edited(text)
        }
    }

    // A pop-up picker over a list of titles.
    component Picker: ComboBox {
        id: picker
        required property string label
        implicitHeight: 24
        font.pixelSize: Fonts.body
        Accessible.name: label
        background: ToneFill {
            tone: Tone.Well
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: ToneText {
            leftPadding: 8
            rightPadding: 20
            text: picker.displayText
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Primary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        indicator: ToneSymbol {
            x: picker.width - width - 8
            y: (picker.height - height) / 2
            name: "chevron.down"
            size: 9
            tone: Tone.Secondary
        }
        delegate: ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            width: picker.width
            highlighted: picker.highlightedIndex === entry.index
            contentItem: ToneText {
                text: entry.modelData
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                tone: Tone.Primary
                elide: Text.ElideRight
            }
            background: Rectangle {
                color: entryLook.fill
                InteractionColors { id: entryLook; look: InteractionColors.MenuItem; selected: entry.highlighted }
            }
        }
        popup.background: ToneFill {
            tone: Tone.Raised
            border.width: 1
            outline: Tone.Hairline
        }
    }

    // A check box with its title; a click flips it and signals `toggled`.
    component CheckRow: Row {
        id: check
        required property string title
        required property bool checked
        signal toggled(bool on)
        spacing: 8
        Accessible.role: Accessible.CheckBox
        Accessible.name: title
        Accessible.checked: checked
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            color: checkLook.fill
            border.width: 1
            border.color: checkLook.border
            InteractionColors { id: checkLook; look: InteractionColors.PlateCheck; selected: check.checked }
            ToneSymbol {
                anchors.centerIn: parent
                visible: check.checked
                name: "checkmark"
                size: 11
                tone: Tone.White
            }
        }
        ToneText {
            anchors.verticalCenter: parent.verticalCenter
            text: check.title
            textFormat: Text.PlainText
            tone: Tone.Primary
            font.pixelSize: Fonts.body
        }
        TapHandler {
            onTapped: check.toggled(!check.checked)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            ToneText {
                objectName: "sheetTitle"
                text: editor.model.sheetTitle
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.callout
                font.weight: Font.Medium
            }
            Item { Layout.fillWidth: true }
            InspectorRuleKindChip {
                objectName: "kindChip"
                look: editor.model.kindChip
            }
        }
        Hairline { Layout.fillWidth: true }

        ScrollView {
            id: scroller
            objectName: "editorScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn

            Item {
                width: scroller.availableWidth
                implicitHeight: form.implicitHeight + 44

                ColumnLayout {
                    id: form
                    x: 22
                    y: 22
                    width: parent.width - 44
                    spacing: 18

                    FlatSegmented {
                        objectName: "kindPicker"
                        visible: editor.model.showsKindPicker
                        Layout.fillWidth: true
                        label: editor.t.kind
                        options: editor.model.kindOptions.map(o => ({ value: o.value, title: o.title, tone: Tone.Accent }))
                        selection: editor.model.kind
                        onPicked: value => {
                            editor.model.setKind(value)
                            selection = Qt.binding(() => editor.model.kind)
                        }
                    }

                    Field {
                        caption: editor.t.title
                        Layout.fillWidth: true
                        FormField {
                            objectName: "titleField"
                            width: parent.width
                            label: editor.t.title
                            prompt: editor.model.titlePrompt
                            text: editor.model.title
                            onEdited: value => {
                                editor.model.setTitle(value)
                                text = Qt.binding(() => editor.model.title)
                            }
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        CapLabel { text: editor.t.match }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Field {
                                caption: editor.t.app
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.alignment: Qt.AlignTop
                                Picker {
                                    objectName: "appPicker"
                                    width: parent.width
                                    label: editor.t.app
                                    model: editor.model.appEntries
                                    currentIndex: editor.model.appIndex
                                    onActivated: index => editor.model.setAppIndex(index)
                                }
                            }
                            Field {
                                caption: editor.t.method
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.alignment: Qt.AlignTop
                                Picker {
                                    objectName: "methodPicker"
                                    width: 110
                                    label: editor.t.method
                                    model: editor.model.methodEntries
                                    currentIndex: editor.model.methodIndex
                                    onActivated: index => editor.model.setMethodIndex(index)
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Field {
                                caption: editor.t.host
                                help: editor.t.hostHelp
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.alignment: Qt.AlignTop
                                FormField {
                                    objectName: "hostField"
                                    width: parent.width
                                    label: editor.t.host
                                    prompt: editor.t.hostPrompt
                                    mono: true
                                    text: editor.model.host
                                    onEdited: value => {
                                        editor.model.setHost(value)
                                        text = Qt.binding(() => editor.model.host)
                                    }
                                }
                            }
                            Field {
                                caption: editor.t.path
                                help: editor.t.pathHelp
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.alignment: Qt.AlignTop
                                FormField {
                                    objectName: "pathField"
                                    width: parent.width
                                    label: editor.t.path
                                    prompt: editor.t.pathPrompt
                                    mono: true
                                    text: editor.model.path
                                    onEdited: value => {
                                        editor.model.setPath(value)
                                        text = Qt.binding(() => editor.model.path)
                                    }
                                }
                            }
                        }
                    }

                    // Breakpoint.
                    ColumnLayout {
                        objectName: "breakpointForm"
                        visible: editor.model.kind === 0
                        Layout.fillWidth: true
                        spacing: 8
                        CapLabel { text: editor.t.breakpoint }
                        CheckRow {
                            objectName: "pauseRequestCheck"
                            title: editor.t.pauseRequest
                            checked: editor.model.pauseRequest
                            onToggled: on => editor.model.setPauseRequest(on)
                        }
                        CheckRow {
                            objectName: "pauseResponseCheck"
                            title: editor.t.pauseResponse
                            checked: editor.model.pauseResponse
                            onToggled: on => editor.model.setPauseResponse(on)
                        }
                        Note { text: editor.t.breakpointNote }
                    }

                    // Map local.
                    ColumnLayout {
                        objectName: "mapLocalForm"
                        visible: editor.model.kind === 1
                        Layout.fillWidth: true
                        spacing: 10
                        CapLabel { text: editor.t.answer }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Field {
                                caption: editor.t.status
                                Layout.alignment: Qt.AlignTop
                                Layout.fillWidth: false
                                FormField {
                                    objectName: "statusField"
                                    implicitWidth: 80
                                    width: 80
                                    label: editor.t.status
                                    prompt: editor.t.statusPrompt
                                    mono: true
                                    text: editor.model.status
                                    onEdited: value => {
                                        editor.model.setStatus(value)
                                        text = Qt.binding(() => editor.model.status)
                                    }
                                }
                            }
                            Field {
                                caption: editor.t.headers
                                help: editor.t.headersHelp
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignTop
                                TextBox {
                                    objectName: "headersBox"
                                    inputName: "headersInput"
                                    width: parent.width
                                    height: 54
                                    label: editor.t.headers
                                    text: editor.model.headersText
                                    onEdited: value => editor.model.setHeadersText(value)
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            CapLabel { text: editor.t.body }
                            Item { Layout.fillWidth: true }
                            ToneText {
                                objectName: "fileNameText"
                                visible: editor.model.hasFile
                                Layout.maximumWidth: 220
                                text: editor.model.fileName
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                tone: Tone.Secondary
                                font.pixelSize: Fonts.caption
                                font.family: Fonts.monospace
                            }
                            SquareButton {
                                objectName: "useTextButton"
                                visible: editor.model.hasFile
                                kind: SquareButtonStyle.Normal
                                text: editor.t.useTextInstead
                                onClicked: editor.model.useTextInstead()
                            }
                            SquareButton {
                                objectName: "chooseFileButton"
                                kind: SquareButtonStyle.Normal
                                text: editor.t.chooseFile
                                onClicked: editor.model.chooseFile()
                                HoverHandler { id: chooseHover }
                                ToolTip.visible: chooseHover.hovered
                                ToolTip.text: editor.t.chooseFileHelp
                                ToolTip.delay: 600
                            }
                        }
                        ToneText {
                            objectName: "fileSizeLine"
                            visible: editor.model.hasFile
                            text: editor.model.fileSizeLine
                            textFormat: Text.PlainText
                            tone: Tone.Secondary
                            font.pixelSize: Fonts.body
                        }
                        TextBox {
                            objectName: "bodyBox"
                            inputName: "bodyInput"
                            visible: !editor.model.hasFile
                            Layout.fillWidth: true
                            minimumHeight: 120
                            label: editor.t.body
                            text: editor.model.bodyText
                            onEdited: value => editor.model.setBodyText(value)
                        }
                    }

                    // Map remote.
                    ColumnLayout {
                        objectName: "mapRemoteForm"
                        visible: editor.model.kind === 2
                        Layout.fillWidth: true
                        spacing: 8
                        CapLabel { text: editor.t.sendTo }
                        FormField {
                            objectName: "serverField"
                            Layout.fillWidth: true
                            label: editor.t.server
                            prompt: editor.t.serverPrompt
                            mono: true
                            text: editor.model.remote
                            onEdited: value => {
                                editor.model.setRemote(value)
                                text = Qt.binding(() => editor.model.remote)
                            }
                        }
                        Note { text: editor.t.remoteNote }
                    }

                    // Rewrite.
                    ColumnLayout {
                        objectName: "rewriteForm"
                        visible: editor.model.kind === 3
                        Layout.fillWidth: true
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            CapLabel { text: editor.t.changes }
                            Item { Layout.fillWidth: true }
                            SquareButton {
                                objectName: "addChangeButton"
                                kind: SquareButtonStyle.Normal
                                text: editor.t.addChange
                                onClicked: editor.model.addOperation()
                            }
                        }
                        Note {
                            objectName: "changesHint"
                            visible: !editor.model.hasOperations
                            text: editor.t.changesHint
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 8
                            Repeater {
                                model: editor.model.operations
                                delegate: RowLayout {
                                    id: change
                                    required property string key
                                    required property int side
                                    required property int type
                                    required property string first
                                    required property string second
                                    required property string firstLabel
                                    required property string secondLabel
                                    required property int index
                                    objectName: "change" + index
                                    width: parent.width
                                    spacing: 6
                                    Picker {
                                        objectName: "changeSide" + change.index
                                        Layout.preferredWidth: 100
                                        label: editor.t.side
                                        model: editor.model.sideOptions
                                        currentIndex: change.side
                                        onActivated: index => editor.model.setOperationSide(change.key, index)
                                    }
                                    Picker {
                                        objectName: "changeType" + change.index
                                        Layout.preferredWidth: 140
                                        label: editor.t.change
                                        model: editor.model.typeOptions
                                        currentIndex: change.type
                                        onActivated: index => editor.model.setOperationType(change.key, index)
                                    }
                                    FormField {
                                        objectName: "changeFirst" + change.index
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: change.firstLabel
                                        prompt: change.firstLabel
                                        mono: true
                                        text: change.first
                                        onEdited: value => {
                                            editor.model.setOperationFirst(change.key, value)
                                            text = Qt.binding(() => change.first)
                                        }
                                    }
                                    FormField {
                                        objectName: "changeSecond" + change.index
                                        visible: change.secondLabel.length > 0
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: 1
                                        label: change.secondLabel
                                        prompt: change.secondLabel
                                        mono: true
                                        text: change.second
                                        onEdited: value => {
                                            editor.model.setOperationSecond(change.key, value)
                                            text = Qt.binding(() => change.second)
                                        }
                                    }
                                    SquareButton {
                                        objectName: "removeChange" + change.index
                                        kind: SquareButtonStyle.Normal
                                        text: editor.t.removeSymbol
                                        Accessible.name: editor.t.removeChange
                                        onClicked: editor.model.removeOperation(change.key)
                                    }
                                }
                            }
                        }
                        Note { text: editor.t.rewriteNote }
                    }

                    // Slow.
                    ColumnLayout {
                        objectName: "slowForm"
                        visible: editor.model.kind === 4
                        Layout.fillWidth: true
                        spacing: 10
                        RowLayout {
                            Layout.fillWidth: true
                            CapLabel { text: editor.t.network }
                            Item { Layout.fillWidth: true }
                            SquareMenu {
                                objectName: "presetsMenu"
                                title: editor.t.presets
                                tone: Tone.Primary
                                MenuItem {
                                    objectName: "preset0"
                                    text: editor.model.presets[0]
                                    onTriggered: editor.model.applyPreset(0)
                                }
                                MenuItem {
                                    objectName: "preset1"
                                    text: editor.model.presets[1]
                                    onTriggered: editor.model.applyPreset(1)
                                }
                                MenuItem {
                                    objectName: "preset2"
                                    text: editor.model.presets[2]
                                    onTriggered: editor.model.applyPreset(2)
                                }
                                MenuItem {
                                    objectName: "preset3"
                                    text: editor.model.presets[3]
                                    onTriggered: editor.model.applyPreset(3)
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Field {
                                caption: editor.t.bandwidthCaption
                                help: editor.t.bandwidthHelp
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                FormField {
                                    objectName: "kbpsField"
                                    width: parent.width
                                    label: editor.t.bandwidth
                                    prompt: editor.t.bandwidthPrompt
                                    mono: true
                                    text: editor.model.kbps
                                    onEdited: value => {
                                        editor.model.setKbps(value)
                                        text = Qt.binding(() => editor.model.kbps)
                                    }
                                }
                            }
                            Field {
                                caption: editor.t.latencyCaption
                                help: editor.t.latencyHelp
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                FormField {
                                    objectName: "latencyField"
                                    width: parent.width
                                    label: editor.t.latency
                                    prompt: editor.t.latencyPrompt
                                    mono: true
                                    text: editor.model.latency
                                    onEdited: value => {
                                        editor.model.setLatency(value)
                                        text = Qt.binding(() => editor.model.latency)
                                    }
                                }
                            }
                        }
                    }

                    // Block.
                    ColumnLayout {
                        objectName: "blockForm"
                        visible: editor.model.kind === 5
                        Layout.fillWidth: true
                        spacing: 8
                        CapLabel { text: editor.t.answer }
                        Field {
                            caption: editor.t.status
                            FormField {
                                objectName: "blockStatusField"
                                implicitWidth: 80
                                width: 80
                                label: editor.t.status
                                prompt: editor.t.blockStatusPrompt
                                mono: true
                                text: editor.model.blockStatus
                                onEdited: value => {
                                    editor.model.setBlockStatus(value)
                                    text = Qt.binding(() => editor.model.blockStatus)
                                }
                            }
                        }
                        Note { text: editor.t.blockNote }
                    }
                }
            }
        }

        Hairline { Layout.fillWidth: true }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10
            ToneText {
                objectName: "errorText"
                visible: editor.model.hasError
                Layout.fillWidth: true
                text: editor.model.error
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                tone: Tone.Red
                font.pixelSize: Fonts.body
            }
            Item {
                visible: !editor.model.hasError
                Layout.fillWidth: true
            }
            SquareButton {
                objectName: "cancelButton"
                kind: SquareButtonStyle.Normal
                text: editor.t.cancel
                onClicked: editor.model.cancel()
            }
            SquareButton {
                objectName: "saveButton"
                kind: SquareButtonStyle.Primary
                text: editor.model.saveTitle
                onClicked: editor.model.save()
            }
        }
    }
}
