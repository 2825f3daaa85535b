// Giving a test's window the keyboard before keys or clicks that need it.
//
// Hazard: a window whose transient parent is active counts as active itself, so the `active` of a
// window made inside the test's view is true at once, before the window system has moved the focus
// to it. Until the focus arrives, keys go to the focus window (the view) and a click in the window
// focuses nothing. Qt Quick gives the window's content its active focus once the focus has arrived.
.pragma library

function activate(test, window) {
    window.requestActivate()
    test.tryVerify(() => window.active && window.activeFocusItem !== null, 5000,
                   "the window system's focus reaches the window")
}
