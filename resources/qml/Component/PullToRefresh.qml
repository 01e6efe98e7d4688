import QtQuick 2.12
import Material 0.3

// Pull-down refresh for a Flickable (by default the one it is declared in).
// Pulling the list down from its top by more than the component's height and
// letting go emits `refresh()`; the indicator then stays until `refreshing`
// turns false. A refresh started elsewhere (`refreshing` true while the list
// rests at its top) shows the indicator too.
Item {
    id: root

    property Flickable target: __findFlickable(parent)
    property bool refreshing: false
    signal refresh()

    // How far the content is pulled below its top.
    readonly property real contentOffset: target ? -(target.contentY - target.originY) : 0
    property bool releaseToRefresh: false
    property bool ready: false
    property real savedTopMargin: 0
    property bool movementAtTop: false
    property real movementStartY: 0
    property real releasePoint: 0
    readonly property real threshold: height
    property bool internalRefreshing: false

    function __findFlickable(item) {
        // Declared inside a Flickable an item lands in its contentItem.
        for (var candidate = item, depth = 0; candidate && depth < 2; candidate = candidate.parent, ++depth) {
            if (candidate.contentY !== undefined && candidate.flick !== undefined)
                return candidate
        }
        return null
    }

    width: target ? target.width : 0
    implicitHeight: Units.dp(48)
    height: implicitHeight
    y: target ? -(target.contentY - target.originY + height) : 0
    z: 10

    Component.onCompleted: {
        // The position above is in the flickable's own coordinates.
        if (target && parent !== target)
            parent = target
        ready = true
    }

    Connections {
        target: root.target
        function onMovementStarted() {
            root.movementAtTop = root.target.atYBeginning
            root.movementStartY = root.target.contentY
            root.internalRefreshing = false
            root.releaseToRefresh = false
        }
        function onMovementEnded() {
            root.movementAtTop = root.target.atYBeginning
        }
        function onContentYChanged() {
            if (root.target.dragging && root.movementAtTop)
                root.releaseToRefresh = root.contentOffset > root.threshold
        }
        function onDraggingChanged() {
            if (!root.target.dragging && root.releaseToRefresh) {
                root.releasePoint = root.contentOffset
                root.savedTopMargin = root.target.topMargin
                root.internalRefreshing = true
                root.releaseToRefresh = false
            }
        }
    }

    onRefreshingChanged: {
        if (!ready || !enabled)
            return
        var startedElsewhere = refreshing && !internalRefreshing && !releaseToRefresh
        if (startedElsewhere) {
            savedTopMargin = target.topMargin
            movementAtTop = target.atYBeginning
            movementStartY = target.contentY
        }
        internalRefreshing = refreshing
        // Not started by a pull: move the content down by the indicator's
        // height to reveal it.
        if (startedElsewhere && movementAtTop) {
            __indicatorFade.restart()
            __reveal.restart()
        }
        if (!refreshing)
            __settle()
    }

    // A refresh that ends while the reveal or the fade-in still runs would
    // leave them to finish after the state went back to idle: the indicator
    // stayed at full opacity and the content stayed moved down over the list
    // until the user left the view. End them, hide the indicator and let the
    // content go back to its place once the top margin is restored.
    function __settle() {
        __indicatorFade.stop()
        __reveal.stop()
        if (state !== "refreshing")
            __hide.restart()
    }

    SequentialAnimation {
        id: __hide
        NumberAnimation { target: __indicator; property: "opacity"; to: 0; duration: 300; easing.type: Easing.InOutQuad }
        ScriptAction {
            script: {
                if (root.target && !root.target.dragging && !root.target.flicking)
                    root.target.returnToBounds()
            }
        }
    }

    // One expression instead of `when` clauses, so a flag change moves straight
    // from one named state to the next (a transition never starts from "").
    state: !enabled ? "disabled"
         : movementAtTop && internalRefreshing ? "refreshing"
         : releaseToRefresh && !internalRefreshing ? "ready-to-refresh"
         : ready && !releaseToRefresh && !internalRefreshing ? "idle"
         : ""

    states: [
        State { name: "disabled" },
        State { name: "idle" },
        State { name: "ready-to-refresh" },
        State {
            name: "refreshing"
            PropertyChanges { target: __indicator; opacity: 1 }
            PropertyChanges { target: __circle; indeterminate: true }
            PropertyChanges { target: root.target; topMargin: root.savedTopMargin + root.height }
            PropertyChanges { target: __label; visible: false }
        }
    ]

    transitions: [
        Transition {
            from: "ready-to-refresh"
            to: "refreshing"
            SequentialAnimation {
                NumberAnimation {
                    target: root.target
                    property: "topMargin"
                    from: root.releasePoint
                    to: root.savedTopMargin + root.height
                    duration: 250
                    easing.type: Easing.OutQuad
                }
                ScriptAction { script: root.refresh() }
            }
            NumberAnimation { target: __indicator; property: "opacity"; duration: 500; easing.type: Easing.InOutQuad }
        },
        Transition {
            from: "refreshing"
            to: "idle"
            NumberAnimation { target: root.target; property: "topMargin"; duration: 250; easing.type: Easing.OutQuad }
            NumberAnimation { target: __indicator; property: "opacity"; duration: 500; easing.type: Easing.InOutQuad }
        }
    ]

    NumberAnimation {
        id: __indicatorFade
        target: __indicator
        property: "opacity"
        from: 0
        to: 1
        duration: 500
        easing.type: Easing.InOutQuad
    }

    NumberAnimation {
        id: __reveal
        target: root.target
        property: "contentY"
        from: root.movementStartY
        to: root.movementStartY - root.height
        duration: 250
        easing.type: Easing.OutQuad
    }

    Label {
        id: __label
        objectName: "pullToRefreshLabel"
        anchors.centerIn: parent
        style: "body1"
        color: Theme.light.subTextColor
        property string wanted: root.releaseToRefresh ? qsTr("Release to refresh...") : qsTr("Pull to refresh...")
        text: qsTr("Pull to refresh...")
        onWantedChanged: __textSwap.restart()

        SequentialAnimation {
            id: __textSwap
            NumberAnimation { target: __label; property: "opacity"; to: 0; duration: 100 }
            PropertyAction { target: __label; property: "text"; value: __label.wanted }
            NumberAnimation { target: __label; property: "opacity"; to: 1; duration: 100 }
        }
    }

    Rectangle {
        id: __indicator
        objectName: "pullToRefreshIndicator"
        anchors.centerIn: parent
        width: __circle.width + Units.dp(6)
        height: width
        radius: width / 2
        color: "white"
        border.color: Theme.light.dividerColor
        opacity: 0
        visible: opacity > 0

        ProgressCircle {
            id: __circle
            anchors.centerIn: parent
            width: Units.dp(32)
            height: Units.dp(32)
            dashThickness: Units.dp(3)
            indeterminate: false
            value: 0.75

            SequentialAnimation on color {
                loops: Animation.Infinite
                running: __indicator.visible
                ColorAnimation { from: "red"; to: "blue"; duration: 2400; easing.type: Easing.InOutQuad }
                ColorAnimation { from: "blue"; to: "green"; duration: 1560; easing.type: Easing.InOutQuad }
                ColorAnimation { from: "green"; to: "#FFCC00"; duration: 840; easing.type: Easing.InOutQuad }
                ColorAnimation { from: "#FFCC00"; to: "red"; duration: 1200; easing.type: Easing.InOutQuad }
            }
        }
    }
}
