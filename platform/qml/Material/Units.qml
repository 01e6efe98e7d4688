pragma Singleton
import QtQuick 2.12

// Device-independent lengths. Qt already scales by the screen's device pixel
// ratio, so one dp is one logical pixel unless `multiplier` says otherwise.
QtObject {
    property real multiplier: 1.0

    function dp(value) {
        return Math.round(value * multiplier)
    }
}
