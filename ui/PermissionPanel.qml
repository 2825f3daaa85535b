// The notice box along the canvas panel's foot with the core's permission and firewall errors.
import QtQuick

Item {
}
