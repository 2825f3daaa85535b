// The menu bar at the top of the window: File, Recent, Share, Machines, Language and Help. It keeps no
// state: every title, enabled and check state binds to the window's state object, and every choice
// fires one of its callbacks with the values the state or the row holds at that moment.
//
// A Menu does not take the objects of an Instantiator as its own items, so every conditional or
// repeated element is inserted by hand when it is created and removed when it goes. Conditions drive
// an Instantiator's `active` over a model of one row: on Qt 6.4 a bound number as model recreates the
// object it should drop.
import QtQuick
import QtQuick.Controls.Universal
import Korvane

MenuBar {
    id: bar
    objectName: "mainMenuBar"

    required property MainWindowState app

    // The style's bar item, named for assistive technology by its title, which Qt 6.4 leaves unnamed.
    delegate: MenuBarItem {
        Accessible.name: text
    }

    // Where an element goes in `menu`: just after the nearest element declared before it that the
    // menu holds now (`before`, nearest first; absent ones are null), or at the top. Elements that
    // appear together may be created in any order and still end up in their declared order.
    function slotAfter(menu, before) {
        for (const wanted of before) {
            if (!wanted) continue
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                if (item === wanted || (item && item.subMenu === wanted)) return i + 1
            }
        }
        return 0
    }

    // A menu as wide as its widest entry, so that no title is cut (the style's menus are a fixed 200).
    component FittedMenu: Menu {
        id: fitted
        width: {
            let widest = 0
            for (let i = 0; i < fitted.count; ++i) {
                const item = fitted.itemAt(i)
                if (item) widest = Math.max(widest, item.implicitWidth)
            }
            return Math.max(fitted.implicitWidth, widest + fitted.leftPadding + fitted.rightPadding)
        }
    }

    // An entry that opens nothing and fires nothing, only shows a title (the "No machines" entries).
    component PlaceholderEntry: MenuItem {
        enabled: false
    }

    // One keyboard or mouse of a machine: choosing it shares or withholds that device. A Component of
    // this file rather than an inline component, so that it sees `bar`.
    readonly property Component deviceEntry: Component {
        MenuItem {
            required property string device_id
            required property string device_name
            required property string machine_id
            required property bool shared
            text: device_name
            onTriggered: bar.app.set_input_device_shared(machine_id, device_id, !shared)
        }
    }

    FittedMenu {
        id: fileMenu
        objectName: "fileMenu"
        title: bar.app.file_menu_text

        MenuItem {
            objectName: "runAtLoginEntry"
            text: bar.app.run_at_login_text
            checkable: true
            checked: bar.app.run_at_login
            onTriggered: {
                // The argument is the state's, not the mark's: the click has flipped the mark already.
                bar.app.set_run_at_login(!bar.app.run_at_login)
                // The flip left the mark out of step with the state until the state changes; binding
                // it again shows at once what the handler kept (the old value when it refused).
                checked = Qt.binding(() => bar.app.run_at_login)
            }
        }
        MenuSeparator {}
        MenuItem {
            text: bar.app.minimize_text
            onTriggered: bar.app.minimize_to_tray()
        }
        MenuSeparator {}
        MenuItem {
            text: bar.app.quit_text
            onTriggered: bar.app.quit_app()
        }
    }

    FittedMenu {
        id: recentMenu
        objectName: "recentMenu"
        title: bar.app.recent_menu_text

        Instantiator {
            id: noRecent
            active: !bar.app.has_recent_connections
            model: 1
            delegate: PlaceholderEntry { text: bar.app.no_machines_text }
            onObjectAdded: (index, object) => recentMenu.insertItem(0, object)
            onObjectRemoved: (index, object) => recentMenu.removeItem(object)
        }
        Instantiator {
            model: bar.app.recent_connections_model
            delegate: MenuItem {
                required property string name
                required property string node_key
                text: name
                onTriggered: bar.app.restore_machine(node_key)
            }
            onObjectAdded: (index, object) => recentMenu.insertItem(bar.slotAfter(recentMenu, [noRecent.object])
                                                                    + index, object)
            onObjectRemoved: (index, object) => recentMenu.removeItem(object)
        }
    }

    FittedMenu {
        id: shareMenu
        objectName: "shareMenu"
        title: bar.app.sharing_menu_text

        Instantiator {
            id: shareScreen
            active: bar.app.screen_sessions_enabled
            model: 1
            delegate: MenuItem {
                text: bar.app.share_screen_text
                enabled: bar.app.sharing_enabled
                onTriggered: bar.app.screen_session_toggled(true)
            }
            onObjectAdded: (index, object) => shareMenu.insertItem(0, object)
            onObjectRemoved: (index, object) => shareMenu.removeItem(object)
        }
        Instantiator {
            id: stopScreenSession
            active: bar.app.screen_sessions_enabled
            model: 1
            delegate: MenuItem {
                text: bar.app.stop_screen_session_text
                onTriggered: bar.app.screen_session_toggled(false)
            }
            onObjectAdded: (index, object) => shareMenu.insertItem(bar.slotAfter(shareMenu, [shareScreen.object]),
                                                                   object)
            onObjectRemoved: (index, object) => shareMenu.removeItem(object)
        }
        Instantiator {
            id: openRemoteScreen
            active: bar.app.screen_sessions_enabled
            model: 1
            delegate: MenuItem {
                text: bar.app.open_remote_screen_text
                onTriggered: bar.app.open_remote_screen()
            }
            onObjectAdded: (index, object) => shareMenu.insertItem(
                               bar.slotAfter(shareMenu, [stopScreenSession.object, shareScreen.object]), object)
            onObjectRemoved: (index, object) => shareMenu.removeItem(object)
        }
        Instantiator {
            active: bar.app.screen_sessions_enabled
            model: 1
            delegate: MenuSeparator {}
            onObjectAdded: (index, object) => shareMenu.insertItem(
                               bar.slotAfter(shareMenu, [openRemoteScreen.object, stopScreenSession.object,
                                                         shareScreen.object]), object)
            onObjectRemoved: (index, object) => shareMenu.removeItem(object)
        }
        MenuItem {
            text: bar.app.start_sharing_text
            enabled: !bar.app.sharing_enabled
            onTriggered: bar.app.set_sharing(true)
        }
        MenuItem {
            text: bar.app.stop_sharing_text
            enabled: bar.app.sharing_enabled
            onTriggered: bar.app.set_sharing(false)
        }
    }

    FittedMenu {
        id: machinesMenu
        objectName: "machinesMenu"
        title: bar.app.machines_menu_text

        Instantiator {
            id: noMachines
            active: machines.count === 0
            model: 1
            delegate: PlaceholderEntry { text: bar.app.no_machines_text }
            onObjectAdded: (index, object) => machinesMenu.insertItem(0, object)
            onObjectRemoved: (index, object) => machinesMenu.removeItem(object)
        }
        Instantiator {
            id: machines
            model: bar.app.screen_cards_model
            // One machine's menu. Its row is read through `model`: a required property named
            // `enabled` would shadow the menu's own.
            delegate: FittedMenu {
                id: machineMenu

                required property var model

                title: model.name

                MenuItem {
                    id: machineSharing
                    text: machineMenu.model.enabled ? bar.app.stop_sharing_text : bar.app.start_sharing_text
                    // The local machine can always be switched; a remote one only while it is reachable.
                    enabled: machineMenu.model.online || !machineMenu.model.removable
                    onTriggered: bar.app.set_machine_sharing(machineMenu.model.key, !machineMenu.model.enabled)
                }
                Instantiator {
                    id: removeSeparator
                    active: machineMenu.model.removable
                    model: 1
                    delegate: MenuSeparator {}
                    onObjectAdded: (index, object) => machineMenu.insertItem(
                                       bar.slotAfter(machineMenu, [machineSharing]), object)
                    onObjectRemoved: (index, object) => machineMenu.removeItem(object)
                }
                Instantiator {
                    id: removeEntry
                    active: machineMenu.model.removable
                    model: 1
                    delegate: MenuItem {
                        text: bar.app.remove_text
                        onTriggered: bar.app.remove_machine(machineMenu.model.key)
                    }
                    onObjectAdded: (index, object) => machineMenu.insertItem(
                                       bar.slotAfter(machineMenu, [removeSeparator.object, machineSharing]), object)
                    onObjectRemoved: (index, object) => machineMenu.removeItem(object)
                }
                Instantiator {
                    id: devicesSeparator
                    active: bar.app.input_device_control_enabled
                    model: 1
                    delegate: MenuSeparator {}
                    onObjectAdded: (index, object) => machineMenu.insertItem(
                                       bar.slotAfter(machineMenu, [removeEntry.object, removeSeparator.object,
                                                                   machineSharing]), object)
                    onObjectRemoved: (index, object) => machineMenu.removeItem(object)
                }
                Instantiator {
                    id: keyboardsGroup
                    active: bar.app.input_device_control_enabled
                    model: 1
                    delegate: FittedMenu {
                        id: keyboardsMenu
                        title: bar.app.keyboards_text
                        Instantiator {
                            model: machineMenu.model.keyboards
                            delegate: bar.deviceEntry
                            onObjectAdded: (index, object) => keyboardsMenu.insertItem(index, object)
                            onObjectRemoved: (index, object) => keyboardsMenu.removeItem(object)
                        }
                    }
                    onObjectAdded: (index, object) => machineMenu.insertMenu(
                                       bar.slotAfter(machineMenu, [devicesSeparator.object, removeEntry.object,
                                                                   removeSeparator.object, machineSharing]), object)
                    onObjectRemoved: (index, object) => machineMenu.removeMenu(object)
                }
                Instantiator {
                    active: bar.app.input_device_control_enabled
                    model: 1
                    delegate: FittedMenu {
                        id: miceMenu
                        title: bar.app.mice_text
                        Instantiator {
                            model: machineMenu.model.mice
                            delegate: bar.deviceEntry
                            onObjectAdded: (index, object) => miceMenu.insertItem(index, object)
                            onObjectRemoved: (index, object) => miceMenu.removeItem(object)
                        }
                    }
                    onObjectAdded: (index, object) => machineMenu.insertMenu(
                                       bar.slotAfter(machineMenu, [keyboardsGroup.object, devicesSeparator.object,
                                                                   removeEntry.object, removeSeparator.object,
                                                                   machineSharing]), object)
                    onObjectRemoved: (index, object) => machineMenu.removeMenu(object)
                }
            }
            onObjectAdded: (index, object) => machinesMenu.insertMenu(bar.slotAfter(machinesMenu, [noMachines.object])
                                                                      + index, object)
            onObjectRemoved: (index, object) => machinesMenu.removeMenu(object)
        }
    }

    FittedMenu {
        id: languageMenu
        objectName: "languageMenu"
        title: bar.app.language_text

        Instantiator {
            model: bar.app.language_model
            delegate: MenuItem {
                required property string modelData
                text: modelData
                onTriggered: bar.app.select_language(modelData)
            }
            onObjectAdded: (index, object) => languageMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => languageMenu.removeItem(object)
        }
    }

    FittedMenu {
        id: helpMenu
        objectName: "helpMenu"
        title: bar.app.help_menu_text

        MenuItem {
            text: bar.app.website_text
            onTriggered: bar.app.open_website()
        }
        MenuItem {
            text: bar.app.check_updates_text
            onTriggered: bar.app.check_for_updates()
        }
        MenuSeparator {}
        MenuItem {
            text: bar.app.about_text
            onTriggered: bar.app.show_about()
        }
    }
}
