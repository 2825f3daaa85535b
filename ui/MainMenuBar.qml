// The menu bar at the top of the window: File, Recent, Share, Machines, Language and Help.
import QtQuick

Item {
}
