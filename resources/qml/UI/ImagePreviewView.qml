import QtQuick 2.12
import Material 0.3
import com.umberlith.ombrel.qmlplugin 1.0
import ".."
import "../Component"
import "../QuickFlux/Stores"
import "../Script/Utility.js" as Utility

// The image preview in the page's overlay: the large thumbnail of the current
// record, a band with its name, folder and date and two arrows while the pointer
// is over it, and a strip of every record's icon under it. A video opens the
// service's web player in the system browser.
Item {
    id: preview
    objectName: "imagePreviewView"

    readonly property var records: DirListStore.dirlistModel
    readonly property int count: records ? records.length : 0
    // Follows the store when a new preview is requested; the arrows and the
    // strip move it locally.
    property int currentIndex: OverlayViewStore.itemIndex
    readonly property var record: currentIndex >= 0 && currentIndex < count ? Utility.recordAt(records, currentIndex) : undefined
    readonly property var thumbs: record && record[FileObjectKey.keyThumbs] ? record[FileObjectKey.keyThumbs] : undefined
    readonly property string path: record ? String(record[FileObjectKey.keyPath]) : ""
    readonly property int category: record ? Number(record[FileObjectKey.keyCategory]) : -1
    readonly property bool showInfo: imageHover.containsMouse || backButton.hover || forwardButton.hover

    function thumbUrl(entry, key) {
        var t = entry ? entry[FileObjectKey.keyThumbs] : undefined
        return t && t[key] !== undefined ? String(t[key]) : ""
    }

    function showPrevious() {
        if (currentIndex > 0)
            currentIndex = currentIndex - 1
    }

    function showNext() {
        if (currentIndex + 1 < count)
            currentIndex = currentIndex + 1
    }

    function openRecord() {
        if (category !== 1)
            return
        var url = ServiceLinks.videoPlayerUrl(path)
        console.debug("====== open video player page")
        Qt.openUrlExternally(url)
    }

    // The arrow keys go through the pictures as the arrows on screen do.
    focus: true
    Keys.onLeftPressed: showPrevious()
    Keys.onRightPressed: showNext()
    Component.onCompleted: forceActiveFocus()

    implicitWidth: Units.dp(Const.screenWidth) * 0.8
    implicitHeight: Units.dp(Const.screenHeight) * 0.8
    width: parent ? parent.width : implicitWidth
    height: implicitHeight

    Connections {
        target: OverlayViewStore
        function onItemIndexChanged() {
            preview.currentIndex = OverlayViewStore.itemIndex
        }
    }

    // The overlay keeps this view between two previews; asking again for the
    // same picture must show that picture, not where the arrows went last time.
    onVisibleChanged: {
        if (visible)
            currentIndex = OverlayViewStore.itemIndex
    }

    Image {
        id: image
        objectName: "previewImage"
        anchors {
            top: parent.top
            topMargin: Units.dp(Const.middleSpace)
            bottom: strip.top
            bottomMargin: Units.dp(Const.middleSpace)
            left: parent.left
            leftMargin: Units.dp(Const.largeSpace)
            right: parent.right
            rightMargin: Units.dp(Const.largeSpace)
        }
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        source: preview.thumbUrl(preview.record, FileObjectKey.keyThumbsLarge)

        // The picture as drawn (the whole area until it is loaded).
        readonly property real shownWidth: status === Image.Ready && paintedWidth > 0 ? paintedWidth : width
        readonly property real shownHeight: status === Image.Ready && paintedHeight > 0 ? paintedHeight : height
    }

    // A record without a picture (a video has no thumbnail) or one whose picture
    // does not load shows its category's icon on a dark ground instead of a
    // blank area, so the white texts of the band stay readable.
    Rectangle {
        id: placeholder
        objectName: "previewPlaceholder"
        anchors.fill: image
        visible: image.source.toString() === "" || image.status === Image.Error
        color: "#424242"

        Icon {
            objectName: "previewPlaceholderIcon"
            anchors.centerIn: parent
            size: Math.min(parent.width, parent.height) / 3
            name: preview.category === 1 ? "av/movie" : Utility.categoryToIcon(preview.category)
            color: "white"
        }
    }

    ProgressCircle {
        anchors.centerIn: image
        visible: image.status === Image.Loading
        indeterminate: true
    }

    MouseArea {
        id: imageHover
        objectName: "imageHoverArea"
        anchors.fill: image
        hoverEnabled: true
        cursorShape: preview.category === 1 ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: preview.openRecord()
    }

    Rectangle {
        id: infoBand
        objectName: "infoBand"
        x: image.x + (image.width - image.shownWidth) / 2
        y: image.y + (image.height + image.shownHeight) / 2 - height
        width: image.shownWidth
        height: infoColumn.height + 2 * Units.dp(Const.tinySpace)
        // Dark enough for white text over a light picture.
        color: Qt.rgba(0, 0, 0, 0.6)
        opacity: preview.showInfo ? 1 : 0
        visible: opacity > 0

        Behavior on opacity {
            NumberAnimation { duration: 500; easing.type: Easing.InOutQuad }
        }

        Column {
            id: infoColumn
            anchors {
                left: parent.left
                right: parent.right
                margins: Units.dp(Const.tinySpace)
                verticalCenter: parent.verticalCenter
            }

            Label {
                objectName: "nameLabel"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                style: "subheading"
                color: "white"
                text: AppUtility.fileObjectPathToFileName(preview.path)
            }
            Label {
                objectName: "folderLabel"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                color: "white"
                text: qsTr("From") + ": " + AppUtility.fileObjectPathToPath(preview.path)
            }
            Label {
                objectName: "dateLabel"
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                color: "white"
                text: qsTr("Date") + ": " + AppUtility.formatDate(preview.record ? Number(preview.record[FileObjectKey.keyLocalMTime]) : 0)
            }
        }
    }

    VaskIconButton {
        id: backButton
        objectName: "previousButton"
        anchors.verticalCenter: image.verticalCenter
        x: image.x + Units.dp(Const.middleSpace)
        iconName: "navigation/arrow_back"
        color: "white"
        opacity: preview.showInfo ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 500; easing.type: Easing.InOutQuad }
        }
        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.2)
        }
        onClicked: preview.showPrevious()
    }

    VaskIconButton {
        id: forwardButton
        objectName: "nextButton"
        anchors.verticalCenter: image.verticalCenter
        x: image.x + image.width - width - Units.dp(Const.middleSpace)
        iconName: "navigation/arrow_forward"
        color: "white"
        opacity: preview.showInfo ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: 500; easing.type: Easing.InOutQuad }
        }
        background: Rectangle {
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.2)
        }
        onClicked: preview.showNext()
    }

    ListView {
        id: strip
        objectName: "thumbnailStrip"
        x: Units.dp(Const.largeSpace)
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Units.dp(Const.middleSpace)
        width: image.width
        height: Units.dp(Const.itemHeight) + 2 * Units.dp(Const.tinySpace)
        orientation: ListView.Horizontal
        clip: true
        model: preview.records
        currentIndex: preview.currentIndex
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: (width - height) / 2
        preferredHighlightEnd: (width + height) / 2
        highlightFollowsCurrentItem: false
        highlightMoveDuration: 250

        // Flicking the strip moves the current record too.
        onCurrentIndexChanged: {
            if (currentIndex >= 0 && preview.currentIndex !== currentIndex)
                preview.currentIndex = currentIndex
        }

        highlight: Rectangle {
            objectName: "stripHighlight"
            width: strip.height
            height: strip.height
            color: Qt.rgba(0, 0, 0, 0.2)
            x: strip.currentItem ? strip.currentItem.x : 0
            Behavior on x {
                SpringAnimation { spring: 3; damping: 0.2 }
            }
        }

        delegate: Item {
            objectName: "stripCell_" + index
            width: strip.height
            height: strip.height

            Image {
                anchors.centerIn: parent
                width: Units.dp(Const.itemHeight)
                height: Units.dp(Const.itemHeight)
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: preview.thumbUrl(modelData, FileObjectKey.keyThumbsIcon)
            }

            MouseArea {
                anchors.fill: parent
                onClicked: preview.currentIndex = index
            }
        }
    }
}
