import QtQuick 2.12
import QtQuick.Window 2.12
import Material 0.3
import QuickFlux 1.0
import com.umberlith.ombrel.qmlplugin 1.0
import "."
import "Pages"
import "QuickFlux/Actions"
import "QuickFlux/Stores"
import "QuickFlux/Adapters"

// The main window, opened after each successful sign-in.
ApplicationWindow {
    id: vaskWindow
    objectName: "mainWindow"

    // A window closed at sign-out is hidden, not destroyed. Its adapter, workers,
    // question scripts and snackbar listener stop with this flag, so after the
    // next sign-in one gesture reaches only the new window: one request, one
    // dialog. The stores are shared singletons and go on serving the new window.
    property bool listening: true
    // The user said yes to quitting while downloads run.
    property bool quitConfirmed: false

    property alias snackbar: snackbar
    property alias storeAdapter: storeAdapter
    property alias mainPage: mainPage

    title: qsTr("Ombrel")
    visible: true
    // The size the user left it at (kept in the settings file), never more than
    // the screen offers; the designed size the first time.
    width: Math.min(storedWidth.value > 0 ? storedWidth.value : Const.screenWidth, Screen.desktopAvailableWidth)
    height: Math.min(storedHeight.value > 0 ? storedHeight.value : Const.screenHeight, Screen.desktopAvailableHeight)
    minimumWidth: Math.min(640, Screen.desktopAvailableWidth)
    minimumHeight: Math.min(480, Screen.desktopAvailableHeight)

    StoredSetting {
        id: storedWidth
        key: "VASK_LIB/KEY_WINDOW_WIDTH"
        defaultValue: 0
        writeDelay: 500
    }
    StoredSetting {
        id: storedHeight
        key: "VASK_LIB/KEY_WINDOW_HEIGHT"
        defaultValue: 0
        writeDelay: 500
    }

    // A maximised or full-screen window keeps the size it had before.
    onWidthChanged: {
        if (visibility === Window.Windowed && width > 0)
            storedWidth.value = width
    }
    onHeightChanged: {
        if (visibility === Window.Windowed && height > 0)
            storedHeight.value = height
    }

    theme.primaryColor: "blue"
    theme.accentColor: "red"
    theme.tabHighlightColor: "white"
    iconHelper.useQtResource: true
    iconHelper.alternativePath: "/"

    onClosing: {
        // Running downloads stop with the program; ask first. They go on by
        // themselves at the next start.
        if (listening && !quitConfirmed && DownloadStore.runningCount > 0) {
            close.accepted = false
            AppActions.askToQuit()
            return
        }
        listening = false
    }

    Shortcut {
        sequence: "Ctrl+Q"
        enabled: vaskWindow.listening
        onActivated: vaskWindow.close()
    }

    AppListener {
        enabled: vaskWindow.listening
        Filter {
            type: ActionTypes.quitApplication
            onDispatched: {
                vaskWindow.quitConfirmed = true
                vaskWindow.close()
            }
        }
    }

    Component.onCompleted: {
        // Stores are created on first use; the ones no view binds to yet must
        // exist before their first action.
        DirListStore.refreshing
        DownloadStore.downloadPageviewComponentUri
        SearchStore.refreshing
        ShareStore.refreshing
        OverlayViewStore.overlayViewUri
        SettingsStore.askDownloadFolder
    }

    Snackbar {
        id: snackbar
        objectName: "snackbar"
    }

    AppListener {
        enabled: vaskWindow.listening

        Filter {
            type: ActionTypes.infomToNeedRelogin
            onDispatched: snackbar.open(message.text)
        }

        Filter {
            type: ActionTypes.snackbarInfo
            onDispatched: snackbar.open(message.info)
        }
    }

    initialPage: MainViewPage {
        id: mainPage
        listening: vaskWindow.listening

        Component.onCompleted: {
            console.debug("===== MainViewPage onCompleted")
            AppActions.showRootDir()
        }
    }

    StoreAdapter {
        id: storeAdapter
        enabled: vaskWindow.listening
    }

    Connections {
        target: LoginProvider
        function onLogouted() {
            vaskWindow.listening = false
            vaskWindow.close()
        }
    }
}
