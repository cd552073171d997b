import QtQuick
import QtQuick.Controls
import Corvane.Kit
import Corvane.Apps

// The agent sessions, today's first, then what the agents cost today and this month, and how much
// of the monthly limit the month has used, with the button that opens the limit's editor.
ToneFill {
    id: root
    required property var model

    objectName: "agentSessionList"
    tone: Tone.Raised

    component SectionHeader: ToneText {
        x: 12
        topPadding: 12
        bottomPadding: 6
        textFormat: Text.PlainText
        font.pixelSize: Fonts.footnote
        font.weight: Font.Medium
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.8
        tone: Tone.Secondary
    }

    component SessionRow: ToneFill {
        id: row
        // The row's roles: id, name, iconPath, cost, subtitle, selected, fill, ink.
        required property var model
        required property int index
        // Rows are named in list order across both groups.
        property int offset: 0
        readonly property bool chosen: row.model.selected
        objectName: "sessionRow" + (offset + index)
        width: parent ? parent.width : 0
        height: rowColumn.implicitHeight + 14
        tone: row.model.fill
        Accessible.role: Accessible.ListItem
        Accessible.name: row.model.name + ", " + row.model.cost + ", " + row.model.subtitle
        Accessible.selected: chosen
        Accessible.onPressAction: root.model.select(row.model.id)

        Column {
            id: rowColumn
            x: 12
            y: 7
            width: row.width - 24
            spacing: 2
            Item {
                width: parent.width
                height: Math.max(14, nameText.implicitHeight)
                AppIconView {
                    id: icon
                    anchors.verticalCenter: parent.verticalCenter
                    path: row.model.iconPath
                    size: 14
                }
                ToneText {
                    id: nameText
                    objectName: "sessionName"
                    anchors.left: icon.right
                    anchors.leftMargin: 6
                    anchors.right: costText.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.model.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Fonts.body
                    font.weight: Font.Medium
                    tone: row.model.ink
                }
                ToneText {
                    id: costText
                    objectName: "sessionCost"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.model.cost
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.body
                    tone: row.model.ink
                }
            }
            Text {
                objectName: "sessionSubtitle"
                width: parent.width
                text: row.model.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Fonts.caption
                color: subtitleLook.ink
                InteractionColors { id: subtitleLook; look: InteractionColors.AccentRowLine; selected: row.chosen }
            }
        }
        ToneFill {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            tone: Tone.Hairline
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.model.select(row.model.id)
        }
    }

    ScrollView {
        id: scroll
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: line.top
        contentWidth: availableWidth
        clip: true
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Column {
            width: scroll.availableWidth
            SectionHeader {
                objectName: "sessionsTodayHeader"
                text: root.model.todayTitle
            }
            ToneText {
                objectName: "nothingToday"
                visible: root.model.todayRows.count === 0
                x: 12
                bottomPadding: 10
                text: root.model.nothingToday
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                tone: Tone.Secondary
            }
            Column {
                objectName: "todayRows"
                width: parent.width
                Repeater {
                    model: root.model.todayRows
                    delegate: SessionRow {}
                }
            }
            SectionHeader {
                objectName: "sessionsEarlierHeader"
                visible: root.model.earlierRows.count > 0
                text: root.model.earlierTitle
            }
            Column {
                objectName: "earlierRows"
                width: parent.width
                Repeater {
                    model: root.model.earlierRows
                    delegate: SessionRow { offset: root.model.todayRows.count }
                }
            }
        }
    }

    Hairline {
        id: line
        anchors.bottom: summary.top
        width: parent.width
    }

    Column {
        id: summary
        objectName: "agentCostSummary"
        anchors.bottom: parent.bottom
        x: 12
        width: parent.width - 24
        topPadding: 10
        bottomPadding: 10
        spacing: 6

        Repeater {
            model: [{ label: root.model.todayLabel, value: root.model.todayCost, name: "todayCost" },
                    { label: root.model.monthLabel, value: root.model.monthCost, name: "monthCost" }]
            delegate: Item {
                required property var modelData
                width: summary.width
                height: valueText.implicitHeight
                ToneText {
                    anchors.left: parent.left
                    text: parent.modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.body
                    tone: Tone.Secondary
                }
                ToneText {
                    id: valueText
                    objectName: parent.modelData.name
                    anchors.right: parent.right
                    text: parent.modelData.value
                    textFormat: Text.PlainText
                    font.pixelSize: Fonts.body
                    font.weight: Font.Medium
                    tone: Tone.Primary
                }
            }
        }

        ToneFill {
            objectName: "limitBar"
            visible: root.model.hasLimit
            width: summary.width
            height: 4
            radius: 2
            tone: Tone.Well
            Accessible.role: Accessible.ProgressBar
            Accessible.name: root.model.limitBarLabel
            ToneFill {
                objectName: "limitFill"
                width: parent.width * root.model.limitFill
                height: parent.height
                radius: 2
                tone: root.model.limitTone
            }
        }

        Item {
            width: summary.width
            height: Math.max(limitText.implicitHeight, limitButton.implicitHeight)
            ToneText {
                id: limitText
                objectName: "limitLine"
                anchors.left: parent.left
                anchors.right: limitButton.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.limitLine
                textFormat: Text.PlainText
                // Two lines at most in the list's narrow column rather than a cut sentence.
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: Fonts.caption
                tone: Tone.Secondary
            }
            SquareButton {
                id: limitButton
                objectName: "limitButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.limitButton
                kind: SquareButtonStyle.Link
                onClicked: root.model.openLimitEditor()
            }
            Popup {
                id: popover
                objectName: "monthlyLimitPopover"
                // Anchored to the button, opening upwards: the summary sits at the window's bottom.
                x: limitButton.x + limitButton.width - width
                y: limitButton.y - height - 6
                width: 300
                padding: 14
                modal: false
                focus: true
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                onOpened: limitEditor.focusAmount()
                onClosed: root.model.editor.close()
                Connections {
                    target: root.model.editor
                    function onOpenChanged() {
                        if (root.model.editor.open) popover.open()
                        else popover.close()
                    }
                }
                background: ToneFill {
                    tone: Tone.Elevated
                    border.width: 1
                    outline: Tone.Hairline
                }
                contentItem: MonthlyLimitEditor {
                    id: limitEditor
                    model: root.model.editor
                }
            }
        }
    }
}
