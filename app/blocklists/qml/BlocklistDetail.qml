import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Blocklists

// The tracker blocker's page: how many domains the merged index blocks, the catalogue lists with
// a switch each, the search over what is blocked, the user's own domains, the launch switch, the
// notices and the credits of the enabled lists. Every control is one call on the model.
Item {
    id: root
    required property var model

    objectName: "blocklistDetail"
    implicitWidth: 480
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 12

        // Header: the count, then "Update all" or the progress of a download.
        RowLayout {
            Layout.fillWidth: true
            ToneText {
                objectName: "blocklistHeader"
                Layout.fillWidth: true
                text: root.model.headerText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                tone: Tone.Secondary
                font.pixelSize: Fonts.caption
            }
            SquareButton {
                id: updateAllButton
                objectName: "blocklistUpdateAll"
                visible: !root.model.updating
                text: BlocklistsTexts.t.updateAll
                kind: SquareButtonStyle.Normal
                onClicked: root.model.updateAll()
            }
            BusyDots {
                objectName: "blocklistHeaderProgress"
                visible: root.model.updating
                // The header keeps its height whichever of the two it shows.
                Layout.preferredHeight: updateAllButton.implicitHeight
            }
        }

        RowsPlate {
            objectName: "blocklistLists"
            Layout.fillWidth: true
            Repeater {
                model: root.model.lists
                delegate: RowChrome {
                    id: listRow
                    required property var model
                    objectName: "blocklistRow-" + listRow.model.id
                    RowLayout {
                        spacing: 8
                        Item {
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 16
                            Layout.alignment: Qt.AlignTop
                            ToneSymbol {
                                anchors.centerIn: parent
                                name: listRow.model.symbol
                                size: 16
                                tone: listRow.model.symbolTone
                                Accessible.ignored: true
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 2
                            ToneText {
                                Layout.fillWidth: true
                                text: listRow.model.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                tone: Tone.Primary
                                font.pixelSize: Fonts.caption
                                font.weight: Font.Medium
                            }
                            ToneText {
                                objectName: "blocklistRowDetail-" + listRow.model.id
                                Layout.fillWidth: true
                                text: listRow.model.detail
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                tone: Tone.Tertiary
                                font.pixelSize: Fonts.footnote
                            }
                        }
                        BusyDots {
                            visible: listRow.model.updating
                            Layout.alignment: Qt.AlignTop
                        }
                        OnOffSwitch {
                            objectName: "blocklistSwitch-" + listRow.model.id
                            Layout.alignment: Qt.AlignTop
                            checked: listRow.model.enabled
                            label: listRow.model.toggleLabel
                            onToggled: on => root.model.setEnabled(listRow.model.id, on)
                        }
                    }
                }
            }
        }

        // The search over the enabled lists and the custom domains.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            HairlineBox {
                Layout.fillWidth: true
                padding: 8
                fill: true
                raised: false
                BoxInput {
                    objectName: "blocklistSearch"
                    text: root.model.query
                    prompt: BlocklistsTexts.t.searchPrompt
                    onEdited: text => root.model.setQuery(text)
                }
            }
            ToneText {
                objectName: "blocklistVerdict"
                visible: root.model.hasResult
                Layout.fillWidth: true
                text: root.model.verdictText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                tone: root.model.verdictTone
                font.pixelSize: Fonts.caption
            }
            Column {
                // Placed at once: the window may take its size from this before the first frame.
                Component.onCompleted: forceLayout()
                id: matchRows
                Layout.fillWidth: true
                // A Column: a Repeater straight in a layout can crash Qt 6.4.
                visible: matchRowsItems.count > 0
                spacing: 6
                Repeater {
                    id: matchRowsItems
                    model: root.model.matches
                    delegate: RowLayout {
                        id: matchRow
                        required property var model
                        width: matchRows.width > 0 ? matchRows.width : implicitWidth
                        ToneText {
                            Layout.fillWidth: true
                            text: matchRow.model.domain
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            tone: Tone.Primary
                            font.pixelSize: Fonts.footnote
                            font.family: Fonts.monospace
                        }
                        ToneText {
                            text: matchRow.model.source
                            textFormat: Text.PlainText
                            tone: Tone.Tertiary
                            font.pixelSize: Fonts.footnote
                        }
                    }
                }
            }
        }

        Hairline {
            Layout.fillWidth: true
        }

        // The user's own domains.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            ToneText {
                text: BlocklistsTexts.t.customDomains
                textFormat: Text.PlainText
                tone: Tone.Secondary
                font.pixelSize: Fonts.caption
                font.weight: Font.Medium
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                HairlineBox {
                    Layout.fillWidth: true
                    padding: 8
                    fill: true
                    raised: false
                    BoxInput {
                        objectName: "blocklistCustomField"
                        text: root.model.customDraft
                        prompt: BlocklistsTexts.t.domainPrompt
                        onEdited: text => root.model.setCustomDraft(text)
                        onAccepted: root.model.addCustom()
                    }
                }
                SquareButton {
                    objectName: "blocklistAdd"
                    text: BlocklistsTexts.t.add
                    kind: SquareButtonStyle.Normal
                    enabled: root.model.canAdd
                    onClicked: root.model.addCustom()
                }
            }
            ToneText {
                objectName: "blocklistNoCustom"
                visible: root.model.custom.length === 0
                text: BlocklistsTexts.t.noneYet
                textFormat: Text.PlainText
                tone: Tone.Tertiary
                font.pixelSize: Fonts.footnote
            }
            Column {
                // Placed at once: the window may take its size from this before the first frame.
                Component.onCompleted: forceLayout()
                id: customRows
                Layout.fillWidth: true
                // A Column: a Repeater straight in a layout can crash Qt 6.4.
                visible: customRowsItems.count > 0
                spacing: 6
                Repeater {
                    id: customRowsItems
                    model: root.model.custom
                    delegate: RowLayout {
                        required property string modelData
                        width: customRows.width > 0 ? customRows.width : implicitWidth
                        ToneText {
                            Layout.fillWidth: true
                            text: modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            tone: Tone.Primary
                            font.pixelSize: Fonts.footnote
                            font.family: Fonts.monospace
                        }
                        Item {
                            objectName: "blocklistRemove-" + modelData
                            implicitWidth: 18
                            implicitHeight: 18
                            Accessible.role: Accessible.Button
                            Accessible.name: BlocklistsTexts.t.remove + modelData
                            SymbolImage {
                                anchors.centerIn: parent
                                name: root.model.removeSymbol
                                size: 13
                                color: removeLook.ink
                                InteractionColors { id: removeLook; look: InteractionColors.QuietIcon; hovered: removeArea.containsMouse }
                            }
                            MouseArea {
                                id: removeArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: root.model.removeCustom(modelData)
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            spacing: 8
            OnOffSwitch {
                objectName: "blocklistAutoUpdate"
                checked: root.model.autoUpdate
                label: BlocklistsTexts.t.updateOnLaunch
                onToggled: on => root.model.setAutoUpdate(on)
            }
            ToneText {
                text: BlocklistsTexts.t.updateOnLaunch
                textFormat: Text.PlainText
                tone: Tone.Primary
                font.pixelSize: Fonts.caption
            }
        }

        ToneText {
            objectName: "blocklistInstalledData"
            visible: root.model.usesInstalledData
            text: BlocklistsTexts.t.usingInstalledData
            textFormat: Text.PlainText
            tone: Tone.Secondary
            font.pixelSize: Fonts.caption
        }
        ToneText {
            objectName: "blocklistError"
            visible: root.model.errorText.length > 0
            Layout.fillWidth: true
            text: root.model.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            tone: Tone.AmberMark
            font.pixelSize: Fonts.caption
        }
        ColumnLayout {
            objectName: "blocklistAttributions"
            Layout.fillWidth: true
            spacing: 2
            Column {
                // Placed at once: the window may take its size from this before the first frame.
                Component.onCompleted: forceLayout()
                id: attributionRows
                Layout.fillWidth: true
                // A Column: a Repeater straight in a layout can crash Qt 6.4.
                visible: attributionRowsItems.count > 0
                spacing: 2
                Repeater {
                    id: attributionRowsItems
                    model: root.model.attributions
                    delegate: ToneText {
                        required property string modelData
                        width: attributionRows.width > 0 ? attributionRows.width : implicitWidth
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        tone: Tone.Tertiary
                        font.pixelSize: Fonts.footnote
                    }
                }
            }
        }
    }

    // A one-line input inside a HairlineBox: the prompt while empty, Return accepted.
    component BoxInput: Item {
        id: box
        required property string text
        required property string prompt
        signal edited(string text)
        signal accepted()
        implicitHeight: input.implicitHeight
        ToneTextInput {
            id: input
            width: parent.width
            text: box.text
            clip: true
            tone: Tone.Primary
            selectedTextTone: Tone.Primary
            font.pixelSize: Fonts.caption
            Accessible.role: Accessible.EditableText
            Accessible.name: box.prompt
            onTextEdited: box.edited(text)
            onAccepted: box.accepted()
        }
        ToneText {
            anchors.fill: input
            visible: input.text.length === 0
            text: box.prompt
            textFormat: Text.PlainText
            elide: Text.ElideRight
            tone: Tone.Tertiary
            font: input.font
        }
    }

    // A small spinning indicator, still when motion is reduced.
    component BusyDots: Item {
        implicitWidth: 14
        implicitHeight: 14
        ToneSymbol {
            id: spinner
            anchors.centerIn: parent
            name: "arrow.triangle.2.circlepath"
            size: 12
            tone: Tone.Secondary
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1200
                loops: Animation.Infinite
                running: spinner.visible && !Appearance.reduceMotion
            }
        }
    }
}
