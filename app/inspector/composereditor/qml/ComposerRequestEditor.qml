import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Composerkit
import Corvane.Inspector.Composereditor

// The request editor: the header (place, name, capture badge, save state, Save), the URL bar
// (method and kind menu, the URL field, the send controls), the options row, the tab strip, and
// the selected tab's editor beside the variables panel (`variablesPanel`, given by the host).
ToneFill {
    id: root
    required property var model
    // The variables panel, made by its own area; an empty surface until the host gives one.
    property Component variablesPanel: null

    objectName: "composerRequestEditor"
    tone: Tone.Surface

    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: root.visible
        onActivated: root.model.sendKey()
    }
    Shortcut {
        sequence: "Escape"
        enabled: root.visible && root.model.sendControl === ComposerRequestEditorModel.Cancel
        onActivated: root.model.cancelKey()
    }
    Shortcut {
        sequence: "Ctrl+S"
        enabled: root.visible
        onActivated: root.model.save()
    }
    Shortcut {
        sequence: "Ctrl+Shift+N"
        enabled: root.visible
        onActivated: root.model.newRequest()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Row {
                    objectName: "editorBreadcrumb"
                    visible: root.model.hasBreadcrumb
                    spacing: 8
                    Crumb { text: root.model.collectionName; tone: Tone.Secondary }
                    Crumb { text: "/"; tone: Tone.Tertiary }
                    Crumb {
                        visible: root.model.folderName.length > 0
                        text: root.model.folderName
                        tone: Tone.Secondary
                    }
                    Crumb {
                        visible: root.model.folderName.length > 0
                        text: "/"
                        tone: Tone.Tertiary
                    }
                }
                PlainField {
                    objectName: "editorName"
                    Layout.minimumWidth: 120
                    Layout.preferredWidth: 320
                    Layout.maximumWidth: 320
                    font.pixelSize: Fonts.body
                    font.weight: Font.Medium
                    font.family: Fonts.standard
                    text: root.model.name
                    placeholder: root.model.namePlaceholder
                    onEdited: (t) => root.model.setName(t)
                }
                ToneFill {
                    objectName: "editorCaptureBadge"
                    visible: root.model.captureBadge.length > 0
                    implicitWidth: captureText.implicitWidth + 12
                    implicitHeight: captureText.implicitHeight + 2
                    tone: Tone.ComposerAccentFill
                    ToneText {
                        id: captureText
                        anchors.centerIn: parent
                        text: root.model.captureBadge
                        textFormat: Text.PlainText
                        font.pixelSize: Fonts.footnote
                        font.weight: Font.Medium
                        tone: Tone.ComposerAccent
                    }
                }
                Item { Layout.fillWidth: true }
                ToneText {
                    objectName: "editorSaveBadge"
                    visible: root.model.saveBadge.length > 0
                    text: root.model.saveBadge
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.caption
                    tone: Tone.Secondary
                }
                SquareButton {
                    objectName: "editorSave"
                    kind: SquareButtonStyle.Normal
                    text: root.model.saveTitle
                    enabled: root.model.saveEnabled
                    onClicked: root.model.save()
                    HoverHandler { id: saveHover }
                    ToolTip.visible: saveHover.hovered
                    ToolTip.text: root.model.saveHelp
                    ToolTip.delay: 600
                }
            }

            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Rectangle {
                    id: methodButton
                    objectName: "editorMethod"
                    Layout.preferredWidth: 92
                    Layout.preferredHeight: 34
                    color: methodLook.fill
                    border.width: 1
                    border.color: methodLook.border
                    SquareButtonStyle {
                        id: methodLook
                        kind: SquareButtonStyle.Normal
                        pressed: methodArea.pressed
                        enabled: true
                    }
                    MethodBadge {
                        objectName: "editorMethodBadge"
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        badge: root.model.methodBadge
                        badgeWidth: 60
                    }
                    ToneSymbol {
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.down"
                        size: 9
                        tone: Tone.Secondary
                    }
                    MouseArea {
                        id: methodArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: methodMenu.open()
                    }
                    ToolTip.visible: methodArea.containsMouse && !methodMenu.visible
                    ToolTip.text: root.model.methodHelp
                    ToolTip.delay: 600
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: root.model.methodHelp

                    Popup {
                        id: methodMenu
                        objectName: "editorMethodMenu"
                        y: methodButton.height + 2
                        padding: 4
                        background: ToneFill {
                            tone: Tone.Raised
                            border.width: 1
                            outline: Tone.Hairline
                        }
                        contentItem: Column {
                            spacing: 0
                            Repeater {
                                model: root.model.methodItems
                                delegate: Column {
                                    id: menuItem
                                    required property var modelData
                                    required property int index
                                    Rectangle {
                                        visible: menuItem.modelData.separatorBefore
                                        width: 220
                                        height: 9
                                        color: "transparent"
                                        ToneFill {
                                            anchors.centerIn: parent
                                            width: parent.width - 8
                                            height: 1
                                            tone: Tone.Hairline
                                        }
                                    }
                                    Rectangle {
                                        objectName: "methodItem_" + menuItem.index
                                        width: 220
                                        height: 24
                                        color: itemLook.fill
                                        InteractionColors {
                                            id: itemLook
                                            look: InteractionColors.MenuItem
                                            selected: itemArea.containsMouse
                                        }
                                        ToneText {
                                            x: 8
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: menuItem.modelData.title
                                            textFormat: Text.PlainText
                                            font.pixelSize: Fonts.body
                                            tone: Tone.Primary
                                        }
                                        MouseArea {
                                            id: itemArea
                                            anchors.fill: parent
                                            hoverEnabled: true
                                            onClicked: {
                                                methodMenu.close()
                                                root.model.chooseMethodItem(menuItem.index)
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                ToneFill {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 34
                    tone: Tone.Elevated
                    border.width: 1
                    outline: Tone.PlateHairline
                    VariableTextField {
                        objectName: "editorUrl"
                        x: 10
                        width: parent.width - 20
                        anchors.verticalCenter: parent.verticalCenter
                        font.family: Fonts.systemMonospace
                        font.pixelSize: Fonts.callout
                        text: root.model.url
                        placeholder: root.model.urlPlaceholder
                        variables: root.model.variables
                        onEdited: (t) => root.model.setUrl(t)
                        onSubmitted: root.model.submitUrl()
                    }
                }
                Rectangle {
                    id: sendButton
                    objectName: "editorSend"
                    readonly property bool primary: root.model.sendControl !== ComposerRequestEditorModel.Cancel
                    Layout.preferredHeight: 34
                    implicitWidth: sendRow.implicitWidth + 16 + 2 * sendLook.paddingHorizontal
                    color: sendLook.fill
                    border.width: 1
                    border.color: sendLook.border
                    opacity: sendLook.opacity
                    enabled: root.model.sendEnabled
                    Accessible.role: Accessible.Button
                    Accessible.name: root.model.sendTitle
                    SquareButtonStyle {
                        id: sendLook
                        kind: sendButton.primary ? SquareButtonStyle.Primary : SquareButtonStyle.Normal
                        pressed: sendArea.pressed
                        enabled: sendButton.enabled
                    }
                    Row {
                        id: sendRow
                        anchors.centerIn: parent
                        spacing: 8
                        Text {
                            objectName: "editorSendTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.model.sendTitle
                            textFormat: Text.PlainText
                            font.pixelSize: Fonts.body
                            font.weight: sendLook.medium ? Font.Medium : Font.Normal
                            color: sendLook.textColor
                        }
                        ToneText {
                            objectName: "editorSendKeys"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.model.sendControl === ComposerRequestEditorModel.Send
                            text: root.model.sendKeys
                            textFormat: Text.PlainText
                            font.family: Fonts.systemMonospace
                            font.pixelSize: Fonts.footnote
                            tone: Tone.KeyLegend
                        }
                    }
                    MouseArea {
                        id: sendArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.model.pressSend()
                    }
                    ToolTip.visible: sendArea.containsMouse && root.model.sendControl === ComposerRequestEditorModel.Send
                    ToolTip.text: root.model.sendHelp
                    ToolTip.delay: 600
                }
            }

            RowLayout {
                spacing: 16
                Layout.fillWidth: true
                OptionToggle {
                    objectName: "optionFollowRedirects"
                    title: root.model.followRedirectsTitle
                    checked: root.model.followRedirects
                    onToggled: (on) => root.model.setFollowRedirects(on)
                }
                OptionToggle {
                    objectName: "optionShareCookies"
                    title: root.model.shareCookiesTitle
                    checked: root.model.shareCookies
                    onToggled: (on) => root.model.setShareCookies(on)
                }
                Row {
                    spacing: 4
                    Crumb {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.timeoutTitle
                        tone: Tone.Primary
                    }
                    BorderedField {
                        objectName: "optionTimeout"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 48
                        font.family: Fonts.standard
                        font.pixelSize: Fonts.body
                        text: root.model.timeoutText
                        placeholder: root.model.timeoutPlaceholder
                        onEdited: (t) => root.model.setTimeoutText(t)
                    }
                    Crumb {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.timeoutUnit
                        tone: Tone.Primary
                    }
                }
                Item { Layout.fillWidth: true }
                Row {
                    objectName: "optionTraffic"
                    spacing: 4
                    ToneSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "info.circle"
                        size: 12
                        tone: Tone.Secondary
                    }
                    Crumb {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.model.trafficLine
                        tone: Tone.Secondary
                    }
                    HoverHandler { id: trafficHover }
                    ToolTip.visible: trafficHover.hovered
                    ToolTip.text: root.model.trafficHelp
                    ToolTip.delay: 600
                }
            }
        }

        ToneFill {
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            tone: Tone.Raised
            ComposerTabStrip {
                objectName: "editorTabs"
                x: 8
                tabs: root.model.tabs
                selection: root.model.tab
                onPicked: (tab) => root.model.selectTab(tab)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0
            Loader {
                objectName: "editorContent"
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: [paramsTab, headersTab, authTab, bodyTab, checksTab, settingsTab,
                                  unsupported][root.model.content]
            }
            ToneFill {
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                tone: Tone.Hairline
            }
            Loader {
                objectName: "editorVariablesPanel"
                Layout.fillHeight: true
                Layout.preferredWidth: 290
                sourceComponent: root.variablesPanel
            }
        }
    }

    Component {
        id: paramsTab
        ScrollView {
            clip: true
            PairTable {
                objectName: "editorParams"
                width: root.width - 291
                model: root.model.params
            }
        }
    }
    Component {
        id: headersTab
        ScrollView {
            clip: true
            PairTable {
                objectName: "editorHeaders"
                width: root.width - 291
                model: root.model.headers
            }
        }
    }
    Component {
        id: authTab
        ComposerAuthEditor { model: root.model.auth }
    }
    Component {
        id: bodyTab
        ComposerBodyEditor { model: root.model.body }
    }
    Component {
        id: checksTab
        ComposerChecksEditor { model: root.model.checks }
    }
    Component {
        id: settingsTab
        ComposerSettingsPane { model: root.model.settings }
    }
    Component {
        id: unsupported
        Item {
            Column {
                anchors.centerIn: parent
                spacing: 8
                ToneSymbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "hammer"
                    size: 28
                    tone: Tone.Secondary
                }
                ToneText {
                    objectName: "editorUnsupportedTitle"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.model.unsupportedTitle
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.headline
                    font.weight: Font.DemiBold
                    tone: Tone.Primary
                }
                ToneText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.model.unsupportedLine
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.body
                    tone: Tone.Secondary
                }
            }
        }
    }

    Dialog {
        id: customMethod
        objectName: "customMethodDialog"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: 380
        padding: 16
        closePolicy: Popup.CloseOnEscape
        readonly property bool shown: root.model.customMethodOpen
        onShownChanged: shown ? open() : close()
        onClosed: root.model.cancelCustomMethod()
        onOpened: customField.focusInput()
        Overlay.modal: ToneFill { tone: Tone.Scrim }
        background: ToneFill {
            tone: Tone.Raised
            border.width: 1
            outline: Tone.Hairline
        }
        contentItem: ColumnLayout {
            spacing: 10
            ToneText {
                text: root.model.customMethodTitle
                textFormat: Text.PlainText
                font.pixelSize: Fonts.headline
                font.weight: Font.DemiBold
                tone: Tone.Primary
            }
            ToneText {
                Layout.fillWidth: true
                text: root.model.customMethodMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Fonts.body
                tone: Tone.Secondary
            }
            BorderedField {
                id: customField
                objectName: "customMethodField"
                Layout.fillWidth: true
                text: root.model.customMethodText
                placeholder: root.model.customMethodPlaceholder
                onEdited: (t) => root.model.setCustomMethodText(t)
                onSubmitted: root.model.useCustomMethod()
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                SquareButton {
                    objectName: "customMethodCancel"
                    kind: SquareButtonStyle.Normal
                    text: root.model.cancelTitle
                    onClicked: root.model.cancelCustomMethod()
                }
                SquareButton {
                    objectName: "customMethodUse"
                    kind: SquareButtonStyle.Primary
                    text: root.model.useTitle
                    onClicked: root.model.useCustomMethod()
                }
            }
        }
    }

    component Crumb: ToneText {
        textFormat: Text.PlainText
        font.pixelSize: Fonts.body
    }
    component OptionToggle: Row {
        id: toggle
        required property string title
        required property bool checked
        signal toggled(bool on)
        spacing: 6
        ComposerCheckBox {
            anchors.verticalCenter: parent.verticalCenter
            objectName: toggle.objectName + "Box"
            checked: toggle.checked
            label: toggle.title
            onToggled: (on) => toggle.toggled(on)
        }
        ToneText {
            anchors.verticalCenter: parent.verticalCenter
            text: toggle.title
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Primary
        }
    }
}
