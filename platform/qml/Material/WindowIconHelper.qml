import QtQuick 2.12

// A window's `iconHelper` group, written to the shared IconHelper.
QtObject {
    property bool useQtResource: true
    property string alternativePath: "/"

    onUseQtResourceChanged: IconHelper.useQtResource = useQtResource
    onAlternativePathChanged: IconHelper.alternativePath = alternativePath
    Component.onCompleted: {
        IconHelper.useQtResource = useQtResource
        IconHelper.alternativePath = alternativePath
    }
}
