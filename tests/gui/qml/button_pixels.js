// Pixel helpers for the dialogs' buttons, over a grab of the whole window (a grab of an item crops by
// the item's position in its parent, which is not where a nested button lies): the background beside
// the caption, and where the caption's ink lies (whatever differs from the background inside the
// border).
.pragma library

function origin(window, button) { return button.mapToItem(window.contentItem, 0, 0) }

function background(image, window, button) {
    const o = origin(window, button)
    return String(image.pixel(o.x + 4, o.y + button.height / 2))
}

// The centre of the caption's ink in the button's coordinates, or null when there is none.
function inkCentre(image, window, button) {
    const o = origin(window, button)
    const bg = background(image, window, button)
    let left = button.width, right = -1, top = button.height, bottom = -1
    for (let y = 3; y < button.height - 3; ++y)
        for (let x = 3; x < button.width - 3; ++x)
            if (String(image.pixel(o.x + x, o.y + y)) !== bg) {
                left = Math.min(left, x); right = Math.max(right, x)
                top = Math.min(top, y); bottom = Math.max(bottom, y)
            }
    if (right < 0) return null
    return [(left + right + 1) / 2, (top + bottom + 1) / 2]
}
