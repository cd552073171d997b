import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The data-budget module's panel: the budgets in one line (over in red, near in amber), the
// reminder that budgets only alert, and the way to the section in geek mode; while traffic is not
// measured, the banner that turns measuring on.
Item {
    id: root
    required property var model

    objectName: "dataBudgetDetail"
    implicitWidth: 480
    implicitHeight: root.model.measuring ? plate.implicitHeight : banner.implicitHeight

    EdgeBanner {
        id: banner
        objectName: "measuringBanner"
        visible: !root.model.measuring
        width: root.width
        tone: Tone.AmberMark
        symbol: "gauge.with.dots.needle.33percent"
        text: root.model.bannerText
        SquareButton {
            objectName: "detailTurnOnMeasuring"
            text: root.model.bannerButton
            kind: SquareButtonStyle.Normal
            onClicked: root.model.turnOnMeasuring()
        }
    }

    RowsPlate {
        id: plate
        objectName: "budgetSummaryPlate"
        visible: root.model.measuring
        width: root.width
        RowChrome {
            RowLayout {
                spacing: 10
                // The summary takes the room the trailing control leaves, wrapping when narrow.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Row {
                        objectName: "budgetSummary"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: root.model.summaryText
                        Repeater {
                            model: root.model.summaryParts
                            delegate: ToneText {
                                required property var modelData
                                text: modelData.text
                                textFormat: Text.PlainText
                                tone: modelData.tone
                                font.pixelSize: Fonts.body
                                font.weight: Font.Medium
                            }
                        }
                    }
                    ToneText {
                        Layout.fillWidth: true
                        text: root.model.alertsOnly
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        tone: Tone.Secondary
                        font.pixelSize: Fonts.callout
                    }
                }
                Item {
                    Layout.preferredWidth: 8
                }
                SquareButton {
                    objectName: "openDataBudget"
                    visible: root.model.geek
                    text: root.model.openTitle + "  \u2192"
                    kind: SquareButtonStyle.Normal
                    onClicked: root.model.openSection()
                }
                ToneText {
                    objectName: "simpleNote"
                    visible: !root.model.geek
                    text: root.model.simpleNote
                    textFormat: Text.PlainText
                    tone: Tone.Tertiary
                    font.pixelSize: Fonts.caption
                }
            }
        }
    }
}
