import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Inspector.Composerkit

// The Settings tab: the draft's send options and two notes on how a send is made.
Flickable {
    id: pane
    required property var model

    clip: true
    contentHeight: form.implicitHeight + 28
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: form
        x: 18
        y: 14
        width: pane.width - 36
        spacing: 12

        Toggle {
            objectName: "settingsFollowRedirects"
            title: pane.model.followRedirectsTitle
            checked: pane.model.followRedirects
            onToggled: (on) => pane.model.setFollowRedirects(on)
        }
        RowLayout {
            spacing: 8
            ToneText {
                text: pane.model.timeoutTitle
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                tone: Tone.Primary
            }
            BorderedField {
                objectName: "settingsTimeout"
                Layout.preferredWidth: 60
                text: pane.model.timeoutText
                placeholder: ""
                onEdited: (t) => pane.model.setTimeoutText(t)
            }
            ToneText {
                text: pane.model.secondsTitle
                textFormat: Text.PlainText
                font.pixelSize: Fonts.body
                tone: Tone.Primary
            }
        }
        Toggle {
            objectName: "settingsShareCookies"
            title: pane.model.shareCookiesTitle
            checked: pane.model.shareCookies
            onToggled: (on) => pane.model.setShareCookies(on)
        }
        Note { objectName: "settingsSessionNote"; text: pane.model.sessionNote }
        Note { objectName: "settingsTrafficNote"; text: pane.model.trafficNote }
    }

    component Toggle: RowLayout {
        id: toggle
        required property string title
        required property bool checked
        signal toggled(bool on)
        spacing: 8
        ComposerCheckBox {
            objectName: toggle.objectName + "Box"
            checked: toggle.checked
            label: toggle.title
            onToggled: (on) => toggle.toggled(on)
        }
        ToneText {
            text: toggle.title
            textFormat: Text.PlainText
            font.pixelSize: Fonts.body
            tone: Tone.Primary
        }
    }
    component Note: ToneText {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Fonts.caption
        tone: Tone.Secondary
    }
}
