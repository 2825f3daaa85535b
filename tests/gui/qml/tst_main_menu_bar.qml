import QtQuick
import QtQuick.Controls.Universal
import QtTest
import Korvane
import KorvaneTest
import "window_focus.js" as WindowFocus

// The main window's menu bar, used as a user would: each menu opened by a click on the bar, its live
// entries read, entries chosen by clicks, and the callbacks checked with the state of the moment.
Item {
    id: scene
    width: 900
    height: 760

    MainWindowState { id: state }

    CallbackRecorder {
        id: recorder
        target: state
        watch: ["run_at_login", "sharing_enabled"]
    }

    Component {
        id: windowComponent
        MainWindow { app: state }
    }

    TestCase {
        id: test
        name: "MainMenuBar"
        when: windowShown

        readonly property var languages: ["English", "简体中文", "繁體中文", "日本語", "Français", "Deutsch"]
        readonly property var defaults: ({})

        // What a handler does while it runs (set by a test, cleared by init).
        property var handler: null

        Connections {
            target: recorder
            function onCalled(name, args) { if (test.handler) test.handler(name, args) }
        }

        function initTestCase() {
            for (const p of ["stop_sharing_text", "start_sharing_text", "keyboards_text", "mice_text",
                             "machines_menu_text", "no_machines_text", "remove_text", "share_screen_text"])
                defaults[p] = state[p]
        }

        function init() {
            for (const p in defaults) state[p] = defaults[p]
            state.run_at_login = false
            state.sharing_enabled = false
            state.screen_sessions_enabled = false
            state.input_device_control_enabled = false
            state.has_recent_connections = false
            state.website_text = "Official website"
            state.language_model = languages
            TestRows.set_screen_cards(state, [])
            TestRows.set_recent_connections(state, [])
            handler = null
            recorder.clear()
        }

        function shownWindow() {
            let w = createTemporaryObject(windowComponent, scene)
            verify(w !== null)
            w.visible = true
            waitForRendering(w.contentItem)
            return w
        }

        function part(w, name) {
            const found = findChild(w.contentItem, name)
            verify(found !== null, name)
            return found
        }

        function barOf(w) { return part(w, "mainMenuBar") }

        // Opens top menu `i` by a click on its title in the bar.
        function openMenu(w, i) {
            const bar = barOf(w)
            const menu = bar.menuAt(i)
            if (menu.opened) return menu
            mouseClick(bar.itemAt(i))
            return shown(menu)
        }

        // Waits until `menu` is open and its list has placed the entries, so a click finds its entry.
        function shown(menu) {
            tryCompare(menu, "opened", true)
            waitForItemPolished(menu.contentItem)
            return menu
        }

        // Opens the sub-menu behind entry `j` of the open `menu` by a click on it.
        function openSub(menu, j) {
            const item = menu.itemAt(j)
            verify(item.subMenu !== null, "entry " + j + " opens a menu")
            mouseClick(item)
            return shown(item.subMenu)
        }

        // Chooses entry `j` of the open `menu` by a click on it.
        function choose(menu, j) {
            mouseClick(menu.itemAt(j))
        }

        // The menu's elements as texts: "-" for a separator, "> title" for a sub-menu, the title of an
        // entry followed by " (off)" while disabled and " [x]" or " [ ]" while checkable.
        function describe(menu) {
            let out = []
            for (let i = 0; i < menu.count; ++i) {
                const item = menu.itemAt(i)
                if (item.text === undefined) { out.push("-"); continue }
                if (item.subMenu) { out.push("> " + item.text); continue }
                out.push(item.text + (item.enabled ? "" : " (off)")
                         + (item.checkable ? (item.checked ? " [x]" : " [ ]") : ""))
            }
            return out
        }

        function card(key, name, over) {
            let c = {key: key, name: name, removable: key !== "local", enabled: true, online: true,
                     keyboards: [], mice: []}
            for (const k in over) c[k] = over[k]
            return c
        }

        function device(machine, id, name, shared) {
            return {device_id: id, device_name: name, machine_id: machine, shared: shared}
        }

        function test_top_menus_follow_their_texts() {
            let w = shownWindow()
            const bar = barOf(w)
            compare(bar.count, 6)
            let titles = []
            for (let i = 0; i < 6; ++i) titles.push(bar.menuAt(i).title)
            compare(titles, ["File", "Recent", "Sharing", "Machines", "Language", "Help"])
            state.machines_menu_text = "機器"
            compare(bar.menuAt(3).title, "機器")
            compare(bar.itemAt(3).text, "機器")
        }

        function test_file_menu() {
            let w = shownWindow()
            const menu = openMenu(w, 0)
            compare(describe(menu), ["Run Korvane at login [ ]", "-", "Minimize", "-", "Quit"])
            // The menu is as wide as its longest entry, so no title is cut.
            verify(menu.width >= menu.itemAt(0).implicitWidth + menu.leftPadding + menu.rightPadding)
            choose(openMenu(w, 0), 2)
            choose(openMenu(w, 0), 4)
            compare(recorder.names, ["minimize_to_tray", "quit_app"])
        }

        function test_recent_without_rows_holds_one_disabled_entry() {
            let w = shownWindow()
            const menu = openMenu(w, 1)
            compare(describe(menu), ["No machines (off)"])
            choose(menu, 0)
            compare(recorder.names, [])
        }

        function test_recent_rows_in_order_and_restore_with_the_key() {
            let w = shownWindow()
            TestRows.set_recent_connections(state, [{node_key: "addr:10.0.0.2:19877", name: "Laptop"},
                                                    {node_key: "device:d2", name: ""},
                                                    {node_key: "device:d3", name: "Den"}])
            state.has_recent_connections = true
            const menu = openMenu(w, 1)
            compare(describe(menu), ["Laptop", "", "Den"])
            choose(menu, 1)
            compare(recorder.names, ["restore_machine"])
            compare(recorder.log[0].args, ["device:d2"])
            // Back to none: the placeholder returns, alone.
            TestRows.set_recent_connections(state, [])
            state.has_recent_connections = false
            compare(describe(openMenu(w, 1)), ["No machines (off)"])
        }

        function test_share_menu_data() {
            return [{tag: "sharing off", sharing: false}, {tag: "sharing on", sharing: true}]
        }

        function test_share_menu(data) {
            state.sharing_enabled = data.sharing
            state.share_screen_text = "Share this screen…"
            let w = shownWindow()
            const menu = openMenu(w, 2)
            compare(describe(menu), data.sharing ? ["Start sharing (off)", "Stop sharing"]
                                                 : ["Start sharing", "Stop sharing (off)"])
            choose(menu, data.sharing ? 1 : 0)
            compare(recorder.names, ["set_sharing"])
            compare(recorder.log[0].args, [!data.sharing])
        }

        // Nothing in the program turns screen sessions on; when something does, their four elements
        // come first, in order, and go again.
        function test_screen_session_elements_go_ahead_of_the_sharing_entries() {
            let w = shownWindow()
            state.share_screen_text = "Share this screen…"
            state.stop_screen_session_text = "Stop screen session"
            state.open_remote_screen_text = "Open remote screen…"
            state.screen_sessions_enabled = true
            compare(describe(openMenu(w, 2)), ["Share this screen… (off)", "Stop screen session",
                                               "Open remote screen…", "-", "Start sharing", "Stop sharing (off)"])
            state.screen_sessions_enabled = false
            compare(describe(openMenu(w, 2)), ["Start sharing", "Stop sharing (off)"])
        }

        function test_machines_data() {
            const kb = [device("d1", "k1", "USB keyboard", true)]
            const mice = [device("d1", "m1", "Mouse", false)]
            return [
                {tag: "empty model", cards: [], control: false, menus: [["No machines (off)"]]},
                {tag: "local and offline", control: false,
                 cards: [card("local", "Desk", {online: false})], menus: [["Stop sharing"]]},
                {tag: "local, not shared", control: false,
                 cards: [card("local", "Desk", {enabled: false})], menus: [["Start sharing"]]},
                {tag: "remote and offline", control: false,
                 cards: [card("addr:10.0.0.2:19877", "Laptop", {online: false, enabled: false})],
                 menus: [["Start sharing (off)", "-", "Remove"]]},
                {tag: "remote and online", control: false,
                 cards: [card("addr:10.0.0.2:19877", "Laptop", {})], menus: [["Stop sharing", "-", "Remove"]]},
                {tag: "device control on, local", control: true,
                 cards: [card("local", "Desk", {keyboards: kb, mice: mice})],
                 menus: [["Stop sharing", "-", "> Keyboards", "> Mice"]],
                 keyboards: [["USB keyboard"]], mice: [["Mouse"]]},
                {tag: "device control on, remote without mice", control: true,
                 cards: [card("addr:10.0.0.2:19877", "Laptop", {keyboards: kb})],
                 menus: [["Stop sharing", "-", "Remove", "-", "> Keyboards", "> Mice"]],
                 keyboards: [["USB keyboard"]], mice: [[]]},
                {tag: "device control off with devices", control: false,
                 cards: [card("addr:10.0.0.2:19877", "Laptop", {keyboards: kb, mice: mice})],
                 menus: [["Stop sharing", "-", "Remove"]]},
            ]
        }

        function test_machines(data) {
            state.input_device_control_enabled = data.control
            TestRows.set_screen_cards(state, data.cards)
            let w = shownWindow()
            const menu = openMenu(w, 3)
            if (data.cards.length === 0) {
                compare(describe(menu), data.menus[0])
                return
            }
            compare(describe(menu), data.cards.map(c => "> " + c.name))
            const machine = openSub(menu, 0)
            compare(describe(machine), data.menus[0])
            if (data.keyboards) {
                const n = machine.count
                compare(describe(machine.itemAt(n - 2).subMenu), data.keyboards[0])
                compare(describe(machine.itemAt(n - 1).subMenu), data.mice[0])
            }
        }

        function test_machine_entries_fire_with_the_row_of_the_moment() {
            state.input_device_control_enabled = true
            const key = "addr:10.0.0.2:19877"
            let rows = [card("local", "Desk", {}),
                        card(key, "Laptop", {keyboards: [device("d2", "k1", "Keyboard", true),
                                                         device("d2", "k2", "Pad keys", false)],
                                             mice: [device("d2", "m1", "Mouse", false)]})]
            TestRows.set_screen_cards(state, rows)
            let w = shownWindow()

            // The row changes after the menus were built: the choice sends what it holds now.
            rows[1].enabled = false
            rows[1].keyboards[1].shared = true
            TestRows.set_screen_cards(state, rows)

            choose(openSub(openMenu(w, 3), 1), 0)
            choose(openSub(openMenu(w, 3), 1), 2)
            choose(openSub(openSub(openMenu(w, 3), 1), 4), 1)
            choose(openSub(openSub(openMenu(w, 3), 1), 5), 0)
            compare(recorder.names, ["set_machine_sharing", "remove_machine", "set_input_device_shared",
                                     "set_input_device_shared"])
            compare(recorder.log[0].args, [key, true])
            compare(recorder.log[1].args, [key])
            compare(recorder.log[2].args, ["d2", "k2", false])
            compare(recorder.log[3].args, ["d2", "m1", true])
        }

        function test_a_changed_row_updates_its_menu_in_place() {
            state.input_device_control_enabled = true
            const key = "addr:10.0.0.2:19877"
            let rows = [card("local", "Desk", {}),
                        card(key, "Laptop", {removable: false, keyboards: [device("d2", "k1", "Keyboard", true)]})]
            TestRows.set_screen_cards(state, rows)
            let w = shownWindow()
            const menu = openMenu(w, 3)
            const laptop = menu.itemAt(1).subMenu
            const keyboards = laptop.itemAt(2).subMenu
            const keyboard = keyboards.itemAt(0)

            rows[1].name = "Laptop 2"
            rows[1].enabled = false
            rows[1].removable = true
            rows[1].keyboards[0].device_name = "USB keyboard"
            TestRows.set_screen_cards(state, rows)
            compare(menu.itemAt(1).subMenu, laptop)
            compare(laptop.title, "Laptop 2")
            compare(menu.itemAt(1).text, "Laptop 2")
            // The Remove group comes in between the sharing entry and the device groups.
            compare(describe(laptop), ["Start sharing", "-", "Remove", "-", "> Keyboards", "> Mice"])
            compare(laptop.itemAt(4).subMenu, keyboards)
            compare(keyboards.itemAt(0), keyboard)
            compare(keyboard.text, "USB keyboard")

            // A language change retitles the same elements.
            state.start_sharing_text = "開始共用"
            state.remove_text = "移除"
            state.keyboards_text = "鍵盤"
            state.mice_text = "滑鼠"
            compare(describe(laptop), ["開始共用", "-", "移除", "-", "> 鍵盤", "> 滑鼠"])
            compare(laptop.itemAt(4).subMenu, keyboards)
            compare(keyboards.title, "鍵盤")

            // Device control off and on again drops the groups and brings them back.
            state.input_device_control_enabled = false
            compare(describe(laptop), ["開始共用", "-", "移除"])
            state.input_device_control_enabled = true
            compare(describe(laptop), ["開始共用", "-", "移除", "-", "> 鍵盤", "> 滑鼠"])
        }

        function test_rows_added_and_removed_keep_their_order() {
            let w = shownWindow()
            const a = card("local", "A", {}), b = card("device:b", "B", {}), c = card("device:c", "C", {})
            TestRows.set_screen_cards(state, [a, c])
            const menu = openMenu(w, 3)
            compare(describe(menu), ["> A", "> C"])
            const cMenu = menu.itemAt(1).subMenu
            TestRows.set_screen_cards(state, [a, b, c])
            compare(describe(menu), ["> A", "> B", "> C"])
            compare(menu.itemAt(2).subMenu, cMenu)
            TestRows.set_screen_cards(state, [b, c])
            compare(describe(menu), ["> B", "> C"])
            compare(menu.itemAt(1).subMenu, cMenu)
            TestRows.set_screen_cards(state, [])
            compare(describe(menu), ["No machines (off)"])
            TestRows.set_screen_cards(state, [c, a])
            compare(describe(menu), ["> C", "> A"])
        }

        function test_run_at_login_data() {
            return [
                {tag: "off, accepted", start: false, accept: true},
                {tag: "off, refused", start: false, accept: false},
                {tag: "on, accepted", start: true, accept: true},
                {tag: "on, refused", start: true, accept: false},
            ]
        }

        function test_run_at_login(data) {
            state.run_at_login = data.start
            let w = shownWindow()
            const entry = barOf(w).menuAt(0).itemAt(0)
            compare(entry.objectName, "runAtLoginEntry")
            compare(entry.checked, data.start)
            let markWhileHandled = null
            handler = (name, args) => {
                markWhileHandled = entry.checked
                if (data.accept) state.run_at_login = args[0]
            }
            choose(openMenu(w, 0), 0)
            compare(recorder.names, ["set_run_at_login"])
            // The argument is the negation of the state, and the mark has flipped before the handler.
            compare(recorder.log[0].args, [!data.start])
            compare(recorder.log[0].state.run_at_login, data.start)
            compare(markWhileHandled, !data.start)
            compare(entry.checked, data.accept ? !data.start : data.start)
            // The mark keeps following the application's writes.
            state.run_at_login = !state.run_at_login
            compare(entry.checked, state.run_at_login)
            state.run_at_login = !state.run_at_login
            compare(entry.checked, state.run_at_login)
        }

        function test_only_run_at_login_is_checkable() {
            state.input_device_control_enabled = true
            state.has_recent_connections = true
            TestRows.set_recent_connections(state, [{node_key: "device:d2", name: "Laptop"}])
            TestRows.set_screen_cards(state, [card("device:d2", "Laptop", {keyboards: [device("d2", "k", "K", true)],
                                                                          mice: [device("d2", "m", "M", true)]})])
            let w = shownWindow()
            const bar = barOf(w)
            let checkable = []
            let icons = 0
            const walk = (menu) => {
                for (let i = 0; i < menu.count; ++i) {
                    const item = menu.itemAt(i)
                    if (item.text === undefined) continue
                    if (item.checkable) checkable.push(item.text)
                    if (item.icon.name !== "" || item.icon.source.toString() !== "") ++icons
                    if (item.subMenu) walk(item.subMenu)
                }
            }
            for (let i = 0; i < bar.count; ++i) walk(bar.menuAt(i))
            compare(checkable, ["Run Korvane at login"])
            compare(icons, 0)
        }

        function test_language_menu_lists_the_names_and_selects_by_name() {
            let w = shownWindow()
            compare(describe(openMenu(w, 4)), languages)
            for (let i = 0; i < languages.length; ++i) choose(openMenu(w, 4), i)
            compare(recorder.log.map(e => e.args[0]), languages)
            compare(recorder.names, languages.map(l => "select_language"))
        }

        function test_help_menu() {
            let w = shownWindow()
            compare(describe(openMenu(w, 5)), ["Official website", "Check for updates", "-", "About"])
            choose(openMenu(w, 5), 0)
            choose(openMenu(w, 5), 1)
            choose(openMenu(w, 5), 3)
            compare(recorder.names, ["open_website", "check_for_updates", "show_about"])
        }

        // The bar's height h shifts the whole content row: at the start size the row is 648 high and
        // starts at window y h, and every region lies h lower than in the row.
        function test_the_bar_pushes_the_content_row_down() {
            let w = shownWindow()
            const bar = barOf(w)
            const h = bar.height
            verify(h > 0)
            compare(part(w, "menuBarLoader").height, h)
            compare(bar.mapToItem(w.contentItem, 0, 0).y, 0)
            compare(w.height, 648 + h)
            const row = part(w, "contentRow")
            compare(row.mapToItem(w.contentItem, 0, 0).y, h)
            compare(row.height, 648)
            compare(w.content_height, 648)
            for (const r of [{name: "pageBackground", y: 0}, {name: "pressCatcher", y: 0},
                             {name: "leftColumn", y: 12}, {name: "canvasShadow", y: 20},
                             {name: "canvasPanel", y: 12}, {name: "recentConnectionsButton", y: 32}]) {
                const at = part(w, r.name).mapToItem(w.contentItem, 0, 0)
                compare(at.y, r.y + h, r.name)
            }
        }

        function test_tab_never_reaches_the_bar() {
            let w = shownWindow()
            const bar = barOf(w)
            for (let i = 0; i < bar.count; ++i) compare(bar.itemAt(i).focusPolicy, Qt.NoFocus)
            verify(!bar.activeFocusOnTab)
            WindowFocus.activate(test, w)
            const inBar = (item) => {
                for (let it = item; it; it = it.parent) if (it === bar) return true
                return false
            }
            let chain = []
            for (let i = 0; i < 12; ++i) {
                keyClick(Qt.Key_Tab)
                verify(!inBar(w.activeFocusItem), "tab " + i + " reached " + w.activeFocusItem)
                chain.push(w.activeFocusItem)
            }
            // With the left column in place, Tab settles into its five controls (share name, password,
            // check box, focus sink, language), round and round.
            if (findChild(w.contentItem, "shareNameField")) {
                const cycle = chain.slice(2, 7)
                compare(new Set(cycle).size, 5)
                for (let k = 2; k < 7; ++k) compare(chain[k + 5], chain[k], "tab " + (k + 5))
                verify(cycle.includes(findChild(w.contentItem, "languageSelector")))
            }
        }
    }
}
