// The main window: the menu-bar row over the content row, whose page holds the left column and the
// canvas panel, and every conditional part in the order of its declaration. Every value comes from the
// MainWindowState object; the markup lays it out, derives lengths and fires its callbacks.
import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Korvane

ApplicationWindow {
    id: root

    required property MainWindowState app

    // The palette of this window's standard widgets, made with the window before its items bind to it.
    readonly property StylePaletteGlobal style_palette: StylePaletteGlobal {}

    // Linux gives Qt Quick no native menu bar: the menu bar always lives in the window's first row.
    readonly property bool menu_bar_fallback_shown: true

    readonly property real window_width: width
    readonly property real content_height: contentRow.height
    readonly property real canvas_y: app.update_page_visible ? app.update_page_height + 24 : 12
    readonly property real canvas_height: app.update_page_visible ? content_height - app.update_page_height - 36
                                                                  : content_height - 24
    readonly property real canvas_width: window_width - 364
    readonly property real canvas_shadow_y: app.update_page_visible ? app.update_page_height + 32 : 20
    readonly property real canvas_shadow_height: app.update_page_visible
                                                 ? content_height - app.update_page_height - 44
                                                 : content_height - 32
    readonly property real canvas_peer_count_x: window_width - 364 - app.recent_connections_button_width - 176
    readonly property bool no_update_notice: !app.update_webview_shown && !app.update_notice_inline

    title: app.window_title
    color: "#f5f9ff"
    font.family: app.font_family
    Universal.theme: style_palette.dark ? Universal.Dark : Universal.Light
    Universal.accent: style_palette.accent

    // The content row keeps its full 648 below the menu bar, so the window's minimum and start height
    // include the bar. The start height is set once: a binding would undo the user's resize whenever
    // the bar's height changed.
    width: 882
    minimumWidth: 882
    minimumHeight: 648 + menuBarRow.implicitHeight
    Component.onCompleted: height = minimumHeight

    // A close request never closes the window: the application decides what it means.
    onClosing: (close) => {
        close.accepted = false
        app.main_window_close_requested()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: menuBarRow
            objectName: "menuBarLoader"
            Layout.fillWidth: true
            active: root.menu_bar_fallback_shown
            sourceComponent: Component { MainMenuBar { app: root.app } }
        }

        Item {
            id: contentRow
            objectName: "contentRow"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 648
            Layout.preferredHeight: 648

            Rectangle {
                id: pageBackground
                objectName: "pageBackground"
                width: root.window_width
                height: root.content_height
                color: "#f5f9ff"

                Loader {
                    objectName: "dashboardPageLoader"
                    active: false
                    sourceComponent: Component { DashboardPage {} }
                }

                Rectangle {
                    id: mainBackground
                    objectName: "mainBackground"
                    width: root.window_width
                    height: root.content_height
                    color: "#f5f9ff"

                    // Under everything else of the main background: it gets only the presses that no
                    // element above takes, and only while a light-weight popup or drop-down is open.
                    MouseArea {
                        id: pressCatcher
                        objectName: "pressCatcher"
                        width: root.window_width
                        height: root.content_height
                        enabled: root.app.file_menu_open || root.app.recent_connections_open
                                 || root.app.machines_menu_open || root.app.input_devices_open
                        acceptedButtons: Qt.AllButtons
                        onPressed: (mouse) => {
                            if (mouse.button !== Qt.LeftButton && mouse.button !== Qt.RightButton) return
                            // While one of these dialogs is up, a press on the background closes nothing.
                            if (root.app.manual_connect_open || root.app.close_dialog_open || root.app.about_open
                                    || root.app.settings_open)
                                return
                            root.app.close_popup_windows()
                            root.app.file_menu_open = false
                            root.app.recent_connections_open = false
                            root.app.machines_menu_open = false
                            root.app.input_devices_open = false
                        }
                    }

                    Loader {
                        objectName: "titleMenuStripLoader"
                        active: false
                        sourceComponent: Component { TitleMenuStrip {} }
                    }

                    Rectangle {
                        id: leftColumn
                        objectName: "leftColumn"
                        x: 12
                        y: 12
                        width: 328
                        height: root.content_height - 24
                        color: "#f5f9ff"

                        Loader {
                            objectName: "transferBadgeLoader"
                            active: root.app.transfer_active
                            sourceComponent: Component { TransferBadge {} }
                        }
                    }

                    Rectangle {
                        id: canvasShadow
                        objectName: "canvasShadow"
                        x: 352
                        y: root.canvas_shadow_y
                        width: root.canvas_width
                        height: root.canvas_shadow_height
                        color: "#050f315c"
                        radius: 8
                    }

                    Loader {
                        objectName: "updatePageBarLoader"
                        active: root.app.update_page_visible
                        sourceComponent: Component { UpdatePageBar {} }
                    }

                    Rectangle {
                        id: canvasPanel
                        objectName: "canvasPanel"
                        x: 352
                        y: root.canvas_y
                        width: root.canvas_width
                        height: root.canvas_height
                        color: "#ffffff"
                        border.width: 0.5
                        border.color: "#cfddef"
                        radius: 8

                        LayoutCanvas {
                            objectName: "canvasFrame"
                            x: 12
                            y: 12
                            width: root.window_width - 388
                            height: root.canvas_height - 24
                            app: root.app
                        }

                        Label {
                            objectName: "canvasHeading"
                            x: 24
                            y: 18
                            width: 140
                            height: 28
                            text: root.app.screen_layout_text
                            font.pixelSize: 13
                            font.weight: 700
                            color: "#475569"
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignTop
                            clip: true
                        }

                        Label {
                            objectName: "canvasPeerCount"
                            x: root.canvas_peer_count_x
                            y: 20
                            width: 148
                            height: 28
                            text: root.app.peer_count_text
                            font.pixelSize: 11
                            font.weight: 600
                            color: "#64748b"
                            horizontalAlignment: Text.AlignRight
                            verticalAlignment: Text.AlignVCenter
                            clip: true
                        }

                        // A clip region of zero size: while a notice is pending it cuts the button
                        // away, and Qt Quick then delivers no press to it either.
                        Item {
                            objectName: "recentConnectionsWrapper"
                            width: 0
                            height: 0
                            clip: !root.no_update_notice

                            ButtonControl {
                                objectName: "recentConnectionsButton"
                                x: root.window_width - 384 - root.app.recent_connections_button_width
                                y: 20
                                width: root.app.recent_connections_button_width
                                height: 30
                                compact: true
                                text: root.app.recent_connections_text
                                onClicked: {
                                    root.app.popup_anchor_x = root.window_width - 32
                                                              - root.app.recent_connections_button_width
                                    root.app.popup_anchor_y = root.app.update_page_visible
                                                              ? root.app.update_page_height + 78 : 66
                                    root.app.close_popup_windows()
                                    root.app.recent_connections_open = true
                                    root.app.input_devices_open = false
                                    root.app.manual_connect_open = false
                                    root.app.show_recent_connections()
                                }
                            }
                        }

                        Loader {
                            objectName: "minimizeQuitBarLoader"
                            active: false
                            sourceComponent: Component { MinimizeQuitBar {} }
                        }

                        Loader {
                            objectName: "screenDetailsPanelLoader"
                            active: false
                            sourceComponent: Component { ScreenDetailsPanel {} }
                        }

                        Loader {
                            objectName: "updateActionsPanelLoader"
                            active: root.app.update_notice_inline && !root.app.update_page_visible
                            sourceComponent: Component { UpdateActionsPanel {} }
                        }

                        Loader {
                            objectName: "permissionPanelLoader"
                            active: root.app.permission_panel_visible
                            sourceComponent: Component { PermissionPanel {} }
                        }

                        Loader {
                            objectName: "updateNoticeBannerLoader"
                            active: false
                            sourceComponent: Component { UpdateNoticeBanner {} }
                        }

                        Loader {
                            objectName: "popupDismissLayerLoader"
                            active: root.app.recent_connections_open || root.app.input_devices_open
                                    || root.app.manual_connect_open || root.app.close_dialog_open
                                    || root.app.about_open || root.app.settings_open
                            sourceComponent: Component { PopupDismissLayer {} }
                        }

                        Loader {
                            objectName: "secondUpdateNoticeBannerLoader"
                            active: false
                            sourceComponent: Component { UpdateNoticeBanner {} }
                        }
                    }
                }
            }
        }
    }
}
