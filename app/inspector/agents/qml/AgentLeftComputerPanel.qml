import QtQuick
import QtQuick.Controls
import Corvane.Kit

// What left this computer in the session: the files sent to the model, the secrets found in
// outgoing requests (masked until revealed once), the API keys sent where they belong, and the
// domains the agent reached with the filter's verdicts.
ToneFill {
    id: root
    required property var model

    objectName: "agentLeftComputerPanel"
    tone: Tone.Surface

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        // Kept clear of the scroll bar, which is always shown.
        Column {
            width: scroll.availableWidth - 8

            Column {
                padding: 16
                width: parent.width
                spacing: 4
                ToneText {
                    objectName: "panelTitle"
                    text: root.model.title
                    font.pixelSize: Fonts.headline
                    font.weight: Font.Medium
                    tone: Tone.Primary
                }
                ToneText {
                    width: parent.width - 32
                    text: root.model.subtitle
                    wrapMode: Text.Wrap
                    font.pixelSize: Fonts.body
                    tone: Tone.Secondary
                }
            }
            Hairline { width: parent.width }

            // Files.
            Column {
                padding: 16
                width: parent.width
                spacing: 7
                Item {
                    width: parent.width - 32
                    height: Math.max(filesTitle.implicitHeight, filesCount.implicitHeight)
                    // The count keeps its room; in a narrow panel the title wraps beside it.
                    ToneText {
                        id: filesTitle
                        width: parent.width - filesCount.implicitWidth - 8
                        wrapMode: Text.Wrap
                        text: root.model.filesTitle
                        font.pixelSize: Fonts.callout
                        font.weight: Font.Medium
                        tone: Tone.Primary
                    }
                    ToneText {
                        id: filesCount
                        objectName: "filesCount"
                        anchors.right: parent.right
                        text: root.model.filesCount
                        font.pixelSize: Fonts.callout
                        tone: Tone.Secondary
                    }
                }
                Repeater {
                    model: root.model.files
                    delegate: Item {
                        id: fileRow
                        required property var model
                        required property int index
                        objectName: "fileRow" + index
                        width: root.width - 32 - 8
                        height: fileName.implicitHeight
                        ToneText {
                            id: fileName
                            width: parent.width - fileSize.width - 12
                            text: fileRow.model.shown
                            textFormat: Text.PlainText
                            elide: Text.ElideLeft
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                            tone: Tone.Primary
                            ToolTip.visible: fileArea.containsMouse
                            ToolTip.text: fileRow.model.path
                            MouseArea { id: fileArea; anchors.fill: parent; hoverEnabled: true }
                        }
                        ToneText {
                            id: fileSize
                            anchors.right: parent.right
                            text: fileRow.model.size
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                            tone: Tone.Secondary
                        }
                    }
                }
                ToneText {
                    objectName: "moreFiles"
                    visible: text.length > 0
                    text: root.model.moreFiles
                    font.pixelSize: Fonts.body
                    tone: Tone.Secondary
                }
                ToneText {
                    objectName: "filesHint"
                    visible: text.length > 0
                    width: parent.width - 32
                    wrapMode: Text.Wrap
                    text: root.model.filesHint
                    font.pixelSize: Fonts.body
                    tone: Tone.Secondary
                }
            }
            Hairline { width: parent.width }

            // Secrets.
            ToneFill {
                objectName: "secretsBox"
                visible: root.model.hasSecrets
                width: parent.width
                height: visible ? secretsColumn.implicitHeight : 0
                tone: Tone.AmberWash
                Column {
                    id: secretsColumn
                    padding: 16
                    width: parent.width
                    spacing: 9
                    Item {
                        width: parent.width - 32
                        height: Math.max(chip.height, revealLink.implicitHeight, secretsHeading.implicitHeight)
                        ToneFill {
                            id: chip
                            objectName: "secretChip"
                            anchors.verticalCenter: parent.verticalCenter
                            width: chipText.implicitWidth + 10
                            height: chipText.implicitHeight + 4
                            tone: Tone.AmberTint
                            border.width: 1
                            outline: Tone.AmberMark
                            ToneText {
                                id: chipText
                                objectName: "secretChipText"
                                anchors.centerIn: parent
                                text: root.model.secretChip
                                font.pixelSize: Fonts.footnote
                                font.weight: Font.DemiBold
                                tone: Tone.Amber
                            }
                        }
                        ToneText {
                            id: secretsHeading
                            anchors.left: chip.right
                            anchors.leftMargin: 8
                            anchors.right: revealLink.left
                            anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.model.secretsTitle
                            wrapMode: Text.Wrap
                            font.pixelSize: Fonts.callout
                            font.weight: Font.Medium
                            tone: Tone.Primary
                        }
                        ToneText {
                            id: revealLink
                            objectName: "revealButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.model.revealTitle
                            font.pixelSize: Fonts.body
                            tone: Tone.Accent
                            Accessible.role: Accessible.Button
                            Accessible.name: text
                            ToolTip.visible: revealArea.containsMouse
                            ToolTip.text: root.model.revealTip
                            MouseArea {
                                id: revealArea
                                anchors.fill: parent
                                anchors.margins: -3
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.model.toggleReveal()
                            }
                        }
                    }
                    Repeater {
                        model: root.model.secrets
                        delegate: Column {
                            id: secretEntry
                            required property var model
                            required property int index
                            objectName: "secretEntry" + index
                            width: root.width - 32 - 8
                            spacing: 2
                            ToneText {
                                width: parent.width
                                text: secretEntry.model.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.pixelSize: Fonts.body
                                tone: Tone.Primary
                            }
                            ToneTextEdit {
                                objectName: "secretValue"
                                width: parent.width
                                text: secretEntry.model.value
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                wrapMode: root.model.revealed ? TextEdit.WrapAnywhere : TextEdit.NoWrap
                                clip: true
                                height: Math.min(implicitHeight, root.model.revealed ? 3 * 15 : 15)
                                font.pixelSize: Fonts.caption
                                font.family: Fonts.monospace
                                tone: Tone.Amber
                            }
                        }
                    }
                    ToneText {
                        objectName: "moreSecrets"
                        visible: text.length > 0
                        text: root.model.moreSecrets
                        font.pixelSize: Fonts.body
                        tone: Tone.Secondary
                    }
                    Flow {
                        width: parent.width - 32
                        spacing: 8
                        SquareButton {
                            id: showCalls
                            objectName: "showCallsButton"
                            kind: SquareButtonStyle.Normal
                            text: root.model.showCallsTitle
                            onClicked: root.model.toggleSecretsOnly()
                        }
                        SquareButton {
                            objectName: "blockSecretsButton"
                            kind: SquareButtonStyle.Normal
                            enabled: false
                            text: root.model.blockTitle
                            ToolTip.visible: blockArea.containsMouse
                            ToolTip.text: root.model.blockTip
                            MouseArea { id: blockArea; anchors.fill: parent; hoverEnabled: true }
                        }
                        ToneText {
                            height: showCalls.height
                            verticalAlignment: Text.AlignVCenter
                            text: root.model.soonNote
                            font.pixelSize: Fonts.caption
                            tone: Tone.Secondary
                        }
                    }
                }
            }
            Row {
                id: noSecretsRow
                objectName: "noSecretsRow"
                visible: !root.model.hasSecrets
                width: parent.width
                padding: 16
                spacing: 8
                ToneSymbol {
                    id: noSecretsMark
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.seal"
                    size: 14
                    tone: Tone.Accent
                }
                ToneText {
                    objectName: "noSecrets"
                    anchors.verticalCenter: parent.verticalCenter
                    // Wraps within the panel's 320 points rather than run past its edge.
                    width: noSecretsRow.width - 2 * noSecretsRow.padding - noSecretsMark.width - noSecretsRow.spacing
                    wrapMode: Text.Wrap
                    text: root.model.noSecrets
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.callout
                    tone: Tone.Secondary
                }
            }
            Column {
                objectName: "expectedKeys"
                visible: root.model.keys.count > 0
                leftPadding: 16
                rightPadding: 16
                bottomPadding: 14
                topPadding: root.model.hasSecrets ? 12 : 0
                width: parent.width
                spacing: 6
                Repeater {
                    model: root.model.keys
                    delegate: Column {
                        id: keyEntry
                        required property var model
                        width: root.width - 32 - 8
                        spacing: 2
                        Accessible.role: Accessible.StaticText
                        Accessible.name: keyEntry.model.text
                        ToneText {
                            width: parent.width
                            text: keyEntry.model.text
                            wrapMode: Text.Wrap
                            font.pixelSize: Fonts.body
                            tone: Tone.Secondary
                        }
                        ToneText {
                            x: 16
                            width: parent.width - 16
                            text: keyEntry.model.masked
                            elide: Text.ElideMiddle
                            font.pixelSize: Fonts.caption
                            font.family: Fonts.monospace
                            tone: Tone.Secondary
                        }
                    }
                }
            }
            Hairline { width: parent.width }

            // Domains.
            Column {
                padding: 16
                width: parent.width
                spacing: 7
                ToneText {
                    text: root.model.domainsTitle
                    font.pixelSize: Fonts.callout
                    font.weight: Font.Medium
                    tone: Tone.Primary
                }
                ToneText {
                    objectName: "domainScope"
                    width: parent.width - 32
                    text: root.model.domainScope
                    wrapMode: Text.Wrap
                    font.pixelSize: Fonts.caption
                    tone: Tone.Secondary
                }
                ToneText {
                    objectName: "noDomains"
                    visible: text.length > 0
                    width: parent.width - 32
                    wrapMode: Text.Wrap
                    text: root.model.noDomains
                    font.pixelSize: Fonts.body
                    tone: Tone.Secondary
                }
                Repeater {
                    model: root.model.domains
                    delegate: Item {
                        id: domainRow
                        required property var model
                        required property int index
                        objectName: "domainRow" + index
                        width: root.width - 32 - 8
                        height: hostText.implicitHeight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: domainRow.model.host + ", " + domainRow.model.word
                        ToneFill {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            tone: domainRow.model.tone
                        }
                        ToneText {
                            id: hostText
                            x: 16
                            width: parent.width - 16 - verdictWord.width - 8
                            text: domainRow.model.host
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.pixelSize: Fonts.body
                            font.family: Fonts.monospace
                            tone: Tone.Primary
                        }
                        ToneText {
                            id: verdictWord
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: domainRow.model.word
                            font.pixelSize: Fonts.caption
                            font.weight: Font.Medium
                            tone: domainRow.model.wordTone
                        }
                    }
                }
                ToneText {
                    topPadding: 2
                    width: parent.width - 32
                    wrapMode: Text.Wrap
                    text: root.model.verdictsNote
                    font.pixelSize: Fonts.caption
                    tone: Tone.Secondary
                }
            }
        }
    }
}
