import QtQuick
import QtQuick.Layouts
import Corvane.Kit

// The status card: the state's symbol and title in its tint, the sentence that explains it, and
// the one control that fits it; the controls drop below the status when the width is narrow.
HairlineBox {
    id: hero
    required property var model
    readonly property var face: model.hero
    readonly property bool narrow: width < 620
    padding: 0
    fill: true
    raised: false
    Accessible.role: Accessible.StaticText
    Accessible.name: face.title + ", " + face.detail

    GridLayout {
        columns: hero.narrow ? 1 : 2
        columnSpacing: 20
        rowSpacing: 16
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: hero.narrow ? 24 : 0
            Layout.topMargin: 22
            Layout.bottomMargin: hero.narrow ? 0 : 22
            spacing: 8
            RowLayout {
                spacing: 14
                ToneSymbol { objectName: "heroSymbol"; name: hero.face.symbol; size: 34; tone: hero.face.tint }
                ToneText {
                    objectName: "heroTitle"
                    text: hero.face.title
                    textFormat: Text.PlainText
                    tone: hero.face.tint
                    font.pixelSize: Fonts.display
                    font.weight: Font.Medium
                    font.letterSpacing: -0.5
                }
            }
            ToneText {
                objectName: "heroDetail"
                Layout.fillWidth: true
                text: hero.face.detail
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                tone: Tone.Secondary
                font.pixelSize: Fonts.title3
            }
        }
        ProtectionControls {
            objectName: "heroControls"
            Layout.alignment: hero.narrow ? Qt.AlignLeft : (Qt.AlignRight | Qt.AlignVCenter)
            Layout.leftMargin: hero.narrow ? 24 : 0
            Layout.rightMargin: 24
            Layout.bottomMargin: 22
            Layout.topMargin: hero.narrow ? 0 : 22
            model: hero.model
        }
    }
    StateEdge { tone: hero.face.tint }
}
