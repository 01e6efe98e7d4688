import QtQuick 2.12
import Material 0.3
import Material.ListItems 0.1 as ListItem

// The sign-in window: resumes the stored session at once, otherwise offers the
// form (with the captcha row once the service asks for one) and shows failures.
// It closes itself on success; the shell opens the main window.
ApplicationWindow {
    id: login

    // "ShowProgressView", "ShowLoginView" or "ShowErrorView"
    property string st: "ShowProgressView"
    property string captchaImg: ""
    property bool captchaVisible: captchaImg !== undefined && captchaImg !== ""
    property string errorText: ""
    property string userName: ""
    property string password: ""

    visible: true
    width: 800
    height: 600
    title: "Ombrel"

    theme.primaryColor: "blue"
    theme.accentColor: "red"
    theme.tabHighlightColor: "white"
    iconHelper.useQtResource: true
    iconHelper.alternativePath: "/"

    onUserNameChanged: LoginProvider.userName = userName
    onPasswordChanged: LoginProvider.passWord = password

    Connections {
        target: LoginProvider
        function onLoginSuccess() {
            login.close()
        }
        function onLoginByCookieSuccess() {
            console.debug("====== onLoginByCookieSuccess ")
            login.close()
        }
        function onCaptchaImgUrlChanged() {
            login.captchaImg = LoginProvider.captchaImgUrl
            login.st = "ShowLoginView"
        }
        function onLoginAbort() {
            console.debug("====== onLoginAbort")
            login.errorText = "Login aborted!!"
            login.st = "ShowErrorView"
        }
        function onLoginFailure(message) {
            console.debug("====== onLoginFailure " + message)
            login.errorText = message
            login.st = "ShowErrorView"
        }
        function onLoginByCookieFailure(message) {
            console.debug("====== onLoginByCookieFailure " + message)
            login.errorText = message
            login.st = "ShowErrorView"
        }
    }

    Component.onCompleted: {
        console.debug("====== onCompleted st " + st)
        if (st === "ShowProgressView")
            LoginProvider.loginByCookie()
    }

    Image {
        anchors.fill: parent
        source: "qrc:/login_bg.png"
        fillMode: Image.PreserveAspectCrop
        clip: true
    }

    View {
        id: card
        objectName: "loginCard"
        anchors.centerIn: parent
        width: login.width * 0.8
        height: login.height * 0.8
        elevation: 4
        radius: Units.dp(2)
        backgroundColor: "white"

        state: login.st
        states: [
            State {
                name: "ShowLoginView"
                PropertyChanges { target: progressView; opacity: 0 }
                PropertyChanges { target: loader; sourceComponent: loginForm }
                PropertyChanges { target: actionButton; rotation: 0 }
            },
            State {
                name: "ShowProgressView"
                PropertyChanges { target: progressView; opacity: 1 }
                PropertyChanges { target: loader; sourceComponent: undefined }
                PropertyChanges { target: actionButton; rotation: 0 }
            },
            State {
                name: "ShowErrorView"
                PropertyChanges { target: progressView; opacity: 0 }
                PropertyChanges { target: loader; sourceComponent: errorView }
                PropertyChanges { target: actionButton; rotation: 180 }
            }
        ]
        transitions: [
            Transition {
                from: "ShowProgressView"
                to: "ShowErrorView"
                RotationAnimation { target: actionButton; from: 0; to: 180; duration: 500; direction: RotationAnimation.Clockwise }
            },
            Transition {
                from: "ShowErrorView"
                to: "ShowLoginView"
                RotationAnimation { target: actionButton; from: 180; to: 0; duration: 500; direction: RotationAnimation.Counterclockwise }
            }
        ]

        Image {
            width: parent.width
            height: parent.height / 2
            source: "qrc:/login_bg.png"
            fillMode: Image.PreserveAspectCrop
            clip: true
        }

        Loader {
            id: loader
            objectName: "loginLoader"
            anchors.centerIn: parent
            width: card.width * 0.6
            height: card.height * 0.5
        }

        ProgressView {
            id: progressView
            objectName: "progressView"
        }

        ActionButton {
            id: actionButton
            objectName: "loginActionButton"
            anchors.verticalCenter: loader.verticalCenter
            x: loader.x + loader.width - width / 2
            iconName: "navigation/arrow_forward"
            text: login.st === "ShowLoginView" ? "Login" : "Back"
            onClicked: {
                if (login.st === "ShowLoginView") {
                    LoginProvider.login()
                    login.st = "ShowProgressView"
                } else {
                    login.st = "ShowLoginView"
                }
            }
        }
    }

    Component {
        id: loginForm

        View {
            objectName: "loginForm"
            elevation: 4
            radius: Units.dp(2)
            backgroundColor: "white"

            Column {
                width: parent.width - Units.dp(64)
                anchors.centerIn: parent

                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Login"
                    style: "title"
                }

                Item {
                    width: 1
                    height: Units.dp(16)
                }

                ListItem.Standard {
                    width: parent.width
                    interactive: false
                    iconName: "action/account_box"
                    content: TextField {
                        objectName: "userNameField"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        placeholderText: "user name"
                        text: login.userName
                        focus: true
                        onTextChanged: login.userName = text
                    }
                }

                ListItem.Standard {
                    width: parent.width
                    interactive: false
                    iconName: "action/lock"
                    content: TextField {
                        objectName: "passwordField"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        echoMode: TextInput.Password
                        placeholderText: "password"
                        text: login.password
                        onTextChanged: login.password = text
                    }
                }

                ListItem.Standard {
                    id: captchaRow
                    objectName: "captchaRow"
                    width: parent.width
                    interactive: false
                    visible: login.captchaVisible
                    enabled: login.captchaVisible
                    opacity: login.captchaVisible ? 1 : 0
                    iconName: "action/info"

                    Behavior on opacity { NumberAnimation { duration: 400 } }

                    content: Item {
                        anchors.fill: parent

                        TextField {
                            objectName: "captchaField"
                            // The preset text is no answer: only what changes it
                            // afterwards goes to the facade (a non-empty answer
                            // makes the login check a captcha it never asked for).
                            property bool presetDone: false
                            anchors.left: parent.left
                            anchors.right: captchaGroup.left
                            anchors.rightMargin: Units.dp(8)
                            anchors.verticalCenter: parent.verticalCenter
                            text: "captcha"
                            onTextChanged: {
                                if (presetDone)
                                    LoginProvider.captchaText = text
                            }
                            Component.onCompleted: presetDone = true
                        }

                        Row {
                            id: captchaGroup
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: Units.dp(8)

                            Image {
                                objectName: "captchaImage"
                                anchors.verticalCenter: parent.verticalCenter
                                height: captchaRow.height * 0.8
                                fillMode: Image.PreserveAspectFit
                                source: login.captchaImg
                            }

                            IconButton {
                                objectName: "captchaRefreshButton"
                                anchors.verticalCenter: parent.verticalCenter
                                iconName: "navigation/refresh"
                                onClicked: LoginProvider.login()
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: errorView

        View {
            objectName: "errorView"
            elevation: 4
            radius: Units.dp(2)
            backgroundColor: "white"

            Column {
                y: Units.dp(48)
                width: parent.width - Units.dp(32)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Units.dp(32)

                Label {
                    objectName: "errorTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "LOGIN FAILURE"
                    style: "title"
                }

                Label {
                    objectName: "errorMessage"
                    width: parent.width
                    text: login.errorText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                }
            }
        }
    }
}
