// The selected machine's details; the window declares it and never creates it.
import QtQuick

Item {
}
