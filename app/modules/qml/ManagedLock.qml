import QtQuick
import QtQuick.Layouts
import Corvane.Kit
import Corvane.Modules

// Makes a control read-only while the organisation locks it, with the caption under it. Its
// owner works out `locked` from the managed settings (isLocked in ManagedSettingsCenter.hpp).
ColumnLayout {
    id: lock
    required property bool locked
    property string caption: ""
    default property alias content: holder.data

    spacing: 0
    Item {
        id: holder
        enabled: !lock.locked
        Layout.fillWidth: true
        implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
    }
    ManagedCaption {
        objectName: "managedLockCaption"
        visible: lock.locked
        text: lock.caption
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 9
    }
}
