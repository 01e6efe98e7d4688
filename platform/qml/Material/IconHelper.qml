pragma Singleton
import QtQuick 2.12

// Turns an icon name "group/name" into the address of its SVG. With
// `useQtResource` the icon is the resource `alternativePath` + "group/name.svg";
// otherwise `alternativePath` is a folder on disk.
QtObject {
    property bool useQtResource: true
    property string alternativePath: "/"

    function iconSource(name) {
        if (name === undefined || name === null || String(name) === "")
            return ""
        var text = String(name)
        if (text.indexOf(":") > 0)
            return text // already an address
        var base = alternativePath
        if (base.length > 0 && base.charAt(base.length - 1) !== "/")
            base += "/"
        var path = base + text + ".svg"
        if (useQtResource)
            return "qrc:" + (path.charAt(0) === "/" ? path : "/" + path)
        return path.charAt(0) === "/" ? "file://" + path : path
    }
}
