// The frame of the update notice page above the canvas, with its release notes and dismiss button.
import QtQuick

Item {
}
