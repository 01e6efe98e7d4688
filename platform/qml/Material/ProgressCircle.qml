import QtQuick 2.12

// A circular progress indicator: a spinning arc while `indeterminate`, otherwise
// an arc for `value` between `minimumValue` and `maximumValue`.
Item {
    id: circle

    property color color: Theme.accentColor
    property real dashThickness: Units.dp(3)
    property bool indeterminate: true
    property real value: 0
    property real minimumValue: 0
    property real maximumValue: 1

    // One turn of the arc's growing and shrinking; 36 turns of 250 degrees
    // bring the start back to where it began, so the loop has no jump.
    property real spinPhase: 0
    readonly property bool __spinning: indeterminate && visible && opacity > 0

    implicitWidth: Units.dp(32)
    implicitHeight: Units.dp(32)

    onColorChanged: __canvas.requestPaint()
    onDashThicknessChanged: __canvas.requestPaint()
    onValueChanged: __canvas.requestPaint()
    onSpinPhaseChanged: __canvas.requestPaint()
    onIndeterminateChanged: __canvas.requestPaint()

    NumberAnimation on spinPhase {
        from: 0
        to: 36
        duration: 36 * 1333
        loops: Animation.Infinite
        running: circle.__spinning
    }

    Canvas {
        id: __canvas
        anchors.fill: parent
        renderStrategy: Canvas.Cooperative

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 2000
            loops: Animation.Infinite
            running: circle.__spinning
        }

        function ease(t) { return t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2 }

        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            var r = Math.min(width, height) / 2 - circle.dashThickness / 2
            if (r <= 0)
                return
            var start, sweep
            if (circle.indeterminate) {
                var turn = Math.floor(circle.spinPhase)
                var t = circle.spinPhase - turn
                var base = turn * 250
                if (t < 0.5) {
                    start = base
                    sweep = 20 + 250 * ease(t * 2)
                } else {
                    var shrink = 250 * ease((t - 0.5) * 2)
                    start = base + shrink
                    sweep = 270 - shrink
                }
            } else {
                var span = circle.maximumValue - circle.minimumValue
                var fraction = span > 0 ? (circle.value - circle.minimumValue) / span : 0
                start = 0
                sweep = Math.max(0, Math.min(1, fraction)) * 360
            }
            var a0 = (start - 90) * Math.PI / 180
            var a1 = (start + sweep - 90) * Math.PI / 180
            ctx.lineWidth = circle.dashThickness
            ctx.lineCap = "butt"
            ctx.strokeStyle = circle.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, a0, a1, false)
            ctx.stroke()
        }
    }
}
