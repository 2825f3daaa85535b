// The title-bar menu strip with its File list; the window declares it and never creates it.
import QtQuick

Item {
}
