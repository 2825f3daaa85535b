// The dashboard's push button: the style's standard Button, which takes the keyboard focus, draws its
// focus ring and clicks on Space and on its accessible press action. Return clicks it too.
import QtQuick
import QtQuick.Controls.Universal

Button {
    id: button

    // The style's 8 px a side would cut a short caption such as "Restore" at the rows' 68 px.
    horizontalPadding: 4
    // The style names the button only when its text is set while assistive technology is active;
    // one that starts later would find it nameless.
    Accessible.name: text

    // The style's Button clicks only on Space; a Return while focused is the same request. Its
    // accessible press does nothing of its own in this Qt, so the handler here clicks.
    Keys.onReturnPressed: (event) => {
        event.accepted = true
        button.clicked()
    }
    Accessible.onPressAction: button.clicked()
}
