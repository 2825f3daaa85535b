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

    // A text of the left column: single-line, unwrapped, left and top aligned, cut at its box.
    component ColumnText: Label {
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        clip: true
    }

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
    // An empty family is no family: Qt would resolve "" to an arbitrary (serif) face, not its default.
    font.family: app.font_family || Qt.application.font.family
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
                    sourceComponent: Component { DashboardPage { main_window: root } }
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
                        sourceComponent: Component { TitleMenuStrip { main_window: root } }
                    }

                    Rectangle {
                        id: leftColumn
                        objectName: "leftColumn"
                        x: 12
                        y: 12
                        width: 328
                        height: root.content_height - 24
                        color: "#f5f9ff"

                        Label {
                            objectName: "columnHeading"
                            width: 328
                            height: 52
                            text: root.app.window_title
                            // 21.5 px: a pixel size is whole, a point size is not (96 dpi, 0.75 pt a px).
                            font.pointSize: 21.5 * 0.75
                            font.weight: 600
                            color: "#0f172a"
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignTop
                            clip: true
                        }

                        Rectangle {
                            objectName: "statusCardShadow"
                            y: 51
                            width: 328
                            height: 218
                            color: "#100f315c"
                            radius: 8
                        }

                        Rectangle {
                            id: statusCard
                            objectName: "statusCard"
                            y: 46
                            width: 328
                            height: 218
                            color: "#ffffff"
                            border.width: 1
                            border.color: "#cfddef"
                            radius: 8

                            StatusPill {
                                objectName: "statusPill"
                                x: 308 - root.app.status_badge_width
                                y: 15
                                width: root.app.status_badge_width
                                height: 28
                                active: root.app.core_running
                                text: root.app.core_running ? root.app.running_text : root.app.status_text
                            }

                            // Beside a wide pill the line would be cut at the pill: it wraps instead,
                            // in the room above the divider, and ends in an ellipsis only when even
                            // two lines are too few.
                            ColumnText {
                                objectName: "statusSubtitle"
                                x: 22; y: 18; width: 274 - root.app.status_badge_width; height: 38
                                text: root.app.auto_discover_text
                                font.pixelSize: 12
                                color: "#64748b"
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }

                            Rectangle { x: 22; y: 58; width: 284; height: 1; color: "#e2ebf7" }

                            ColumnText {
                                objectName: "addressLabel"
                                x: 22; y: 70; width: 110; height: 24
                                text: root.app.this_device_text
                                font.pixelSize: 12
                                color: "#64748b"
                                verticalAlignment: Text.AlignVCenter
                            }

                            ColumnText {
                                objectName: "addressValue"
                                x: 150; y: 70; width: 156; height: 24
                                text: root.app.local_address_text
                                font.pixelSize: 12
                                color: "#142134"
                                horizontalAlignment: Text.AlignRight
                                verticalAlignment: Text.AlignVCenter
                            }

                            ColumnText {
                                objectName: "scaleLabel"
                                x: 22; y: 107; width: 110; height: 24
                                text: root.app.dpi_text
                                font.pixelSize: 12
                                color: "#64748b"
                                verticalAlignment: Text.AlignVCenter
                            }

                            ColumnText {
                                objectName: "scaleValue"
                                x: 150; y: 107; width: 156; height: 24
                                text: root.app.local_scale_text
                                font.pixelSize: 12
                                color: "#475569"
                                horizontalAlignment: Text.AlignRight
                                verticalAlignment: Text.AlignVCenter
                            }

                            Rectangle { x: 22; y: 135; width: 284; height: 1; color: "#e2ebf7" }

                            ColumnText {
                                objectName: "peersLabel"
                                x: 22; y: 147; width: 88; height: 24
                                text: root.app.peers_text
                                font.pixelSize: 12
                                color: "#64748b"
                                verticalAlignment: Text.AlignVCenter
                            }

                            ColumnText {
                                objectName: "peersValue"
                                x: 108; y: 147; width: 198; height: 24
                                text: root.app.peer_count_text
                                font.pixelSize: 13
                                font.weight: 600
                                color: "#142134"
                                verticalAlignment: Text.AlignVCenter
                            }

                            ButtonControl {
                                objectName: "manualConnectButton"
                                x: 308 - root.app.manual_connect_button_width
                                y: 174
                                width: root.app.manual_connect_button_width
                                height: 30
                                compact: true
                                primary: true
                                text: root.app.manual_connect_text
                                onClicked: {
                                    root.app.popup_anchor_x = 320 - root.app.manual_connect_button_width
                                    root.app.popup_anchor_y = 262
                                    root.app.manual_connect_open = true
                                    root.app.show_manual_connect()
                                    root.app.file_menu_open = false
                                    root.app.recent_connections_open = false
                                    root.app.machines_menu_open = false
                                    root.app.input_devices_open = false
                                }
                            }
                        }

                        ButtonControl {
                            objectName: "sharingButton"
                            y: 276
                            width: root.app.sharing_button_width
                            height: 40
                            text: root.app.sharing_button_text
                            primary: !root.app.sharing_enabled
                            secondary: root.app.sharing_enabled
                            onClicked: root.app.toggle_sharing()
                        }

                        ButtonControl {
                            objectName: "minimizeButton"
                            x: root.app.sharing_button_width + 12
                            y: 276
                            width: root.app.minimize_button_width
                            height: 40
                            text: root.app.minimize_text
                            onClicked: root.app.minimize_to_tray()
                        }

                        Rectangle {
                            objectName: "settingsCardShadow"
                            y: 343
                            width: 328
                            height: 224
                            color: "#0c0f315c"
                            radius: 8
                        }

                        Rectangle {
                            objectName: "settingsCard"
                            y: 339
                            width: 328
                            height: 224
                            color: "#ffffff"
                            border.width: 1
                            border.color: "#cfddef"
                            radius: 8

                            ColumnText {
                                objectName: "settingsHeading"
                                x: 16; y: 14; width: 296; height: 18
                                text: root.app.settings_text
                                font.pixelSize: 13
                                font.weight: 600
                                color: "#142134"
                            }

                            // The label is never cut, and the hint starts after it: where the label's
                            // text is wider than its 66 px, the two would draw over each other.
                            ColumnText {
                                id: shareNameLabel
                                objectName: "shareNameLabel"
                                x: 16; y: 42; width: Math.max(66, implicitWidth); height: 18
                                text: root.app.share_name_text
                                font.pixelSize: 11
                                font.weight: 600
                                color: "#64748b"
                            }

                            ColumnText {
                                objectName: "shareNameHint"
                                x: Math.max(78, shareNameLabel.x + shareNameLabel.implicitWidth + 6)
                                y: 42; width: 312 - x; height: 18
                                text: root.app.auto_discover_text
                                font.pixelSize: 11
                                color: "#94a3b8"
                            }

                            // The fields and the check box write their property back first, then fire;
                            // the write-back undoes the markup's binding, so it is bound again at once and
                            // the application's later writes keep moving the control.
                            TextInputField {
                                id: shareNameField
                                objectName: "shareNameField"
                                x: 16; y: 64; width: 296; height: 42
                                text: root.app.share_name
                                placeholder: root.app.share_name_text
                                onEdited: (value) => {
                                    root.app.share_name = value
                                    shareNameField.text = Qt.binding(() => root.app.share_name)
                                    root.app.share_settings_edited(root.app.share_name, root.app.share_password)
                                }
                                onAccepted: root.app.save_share_settings(root.app.share_name, root.app.share_password)
                            }

                            ColumnText {
                                objectName: "passwordLabel"
                                x: 16; y: 122; width: 296; height: 18
                                text: root.app.password_text
                                font.pixelSize: 12
                                font.weight: 600
                                color: "#5d718c"
                            }

                            TextInputField {
                                id: passwordField
                                objectName: "passwordField"
                                x: 16; y: 142; width: 296; height: 36
                                password: true
                                text: root.app.share_password
                                placeholder: root.app.optional_text
                                onEdited: (value) => {
                                    root.app.share_password = value
                                    passwordField.text = Qt.binding(() => root.app.share_password)
                                    root.app.share_settings_edited(root.app.share_name, root.app.share_password)
                                }
                                onAccepted: root.app.save_share_settings(root.app.share_name, root.app.share_password)
                            }

                            CheckBox {
                                id: runAtLoginBox
                                objectName: "runAtLoginBox"
                                x: 16; y: 188; width: 296; height: 24
                                // The label may run to the box's right edge, where the fields above end:
                                // the style's padding there only cost the longest translations their ends.
                                rightPadding: 0
                                text: root.app.run_at_login_text
                                checked: root.app.run_at_login
                                Accessible.name: text
                                onToggled: {
                                    root.app.run_at_login = runAtLoginBox.checked
                                    runAtLoginBox.checked = Qt.binding(() => root.app.run_at_login)
                                    root.app.set_run_at_login(root.app.run_at_login)
                                }
                            }
                        }

                        Loader {
                            objectName: "transferBadgeLoader"
                            active: root.app.transfer_active
                            sourceComponent: Component { TransferBadge { app: root.app } }
                        }

                        // Where the keyboard goes after a language is picked, so that no control keeps it.
                        FocusScope {
                            id: focusSink
                            objectName: "focusSink"
                            y: root.content_height - 25
                            width: 1
                            height: 1
                            activeFocusOnTab: true
                            MouseArea {
                                anchors.fill: parent
                                onPressed: focusSink.forceActiveFocus(Qt.MouseFocusReason)
                            }
                        }

                        ComboBox {
                            id: languageSelector
                            objectName: "languageSelector"
                            y: root.content_height - 62
                            width: 132
                            height: 32
                            model: root.app.language_model
                            currentIndex: root.app.language_index
                            wheelEnabled: true
                            Accessible.name: displayText
                            // The style draws the current text in a read-only text field, which would
                            // show up as a second, editable-looking element.
                            Component.onCompleted: contentItem.Accessible.ignored = true
                            onActivated: (index) => {
                                root.app.language_index = index
                                languageSelector.currentIndex = Qt.binding(() => root.app.language_index)
                                root.app.select_language(languageSelector.textAt(index))
                                focusSink.forceActiveFocus(Qt.OtherFocusReason)
                            }
                        }

                        ColumnText {
                            objectName: "versionText"
                            x: 144; y: root.content_height - 52; width: 80; height: 18
                            text: root.app.version_text
                            font.pixelSize: 13
                            color: "#8fa1b8"
                        }

                        ColumnText {
                            objectName: "productName"
                            x: 242; y: root.content_height - 52; width: 80; height: 18
                            text: "Korvane"
                            font.pixelSize: 13
                            color: "#8fa1b8"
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
                        sourceComponent: Component { UpdatePageBar { app: root.app; window_width: root.window_width } }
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
                            app: root.app
                            window_width: root.window_width
                            canvas_height: root.canvas_height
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
                            sourceComponent: Component { MinimizeQuitBar { main_window: root } }
                        }

                        Loader {
                            objectName: "screenDetailsPanelLoader"
                            active: false
                            sourceComponent: Component { ScreenDetailsPanel { main_window: root } }
                        }

                        Loader {
                            objectName: "updateActionsPanelLoader"
                            active: root.app.update_notice_inline && !root.app.update_page_visible
                            sourceComponent: Component {
                                UpdateActionsPanel {
                                    app: root.app
                                    area_width: root.canvas_width
                                    area_height: root.canvas_height
                                }
                            }
                        }

                        Loader {
                            objectName: "permissionPanelLoader"
                            active: root.app.permission_panel_visible
                            sourceComponent: Component {
                                PermissionPanel {
                                    app: root.app
                                    area_width: root.canvas_width
                                    area_height: root.canvas_height
                                }
                            }
                        }

                        Loader {
                            objectName: "updateNoticeBannerLoader"
                            active: false
                            sourceComponent: Component { UpdateNoticeBannerCentred { main_window: root } }
                        }

                        Loader {
                            objectName: "popupDismissLayerLoader"
                            active: root.app.recent_connections_open || root.app.input_devices_open
                                    || root.app.manual_connect_open || root.app.close_dialog_open
                                    || root.app.about_open || root.app.settings_open
                            sourceComponent: Component {
                                PopupDismissLayer {
                                    app: root.app
                                    width: root.canvas_width
                                    height: root.canvas_height
                                }
                            }
                        }

                        Loader {
                            objectName: "secondUpdateNoticeBannerLoader"
                            active: false
                            sourceComponent: Component { UpdateNoticeBanner { main_window: root } }
                        }
                    }
                }
            }
        }
    }
}
