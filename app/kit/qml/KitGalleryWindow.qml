import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane.Kit

// The kit gallery's pages in one scrolling window, for demo mode (`Corvane --kit-gallery`).
Window {
    id: window
    title: "Corvane UI kit"
    width: 1100
    height: 780
    color: Colors.window

    Component { id: controls; KitGallery {} }
    Component { id: panes; KitGalleryPanes {} }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        SectionTabs {
            id: pages
            objectName: "galleryPages"
            Layout.margins: 8
            items: [0, 1]
            selection: 0
            title: page => ["Controls", "Toolbars, panes and banners"][page]
        }
        Hairline { Layout.fillWidth: true }
        Flickable {
            id: scroller
            objectName: "galleryScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: page.item ? page.item.implicitWidth : 0
            contentHeight: page.item ? page.item.implicitHeight : 0
            ScrollBar.vertical: ScrollBar {}
            ScrollBar.horizontal: ScrollBar {}
            Loader {
                id: page
                objectName: "galleryPage"
                sourceComponent: pages.selection === 0 ? controls : panes
                onLoaded: scroller.contentY = 0
            }
        }
    }
}
