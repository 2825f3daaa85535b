// The older all-in-one page; the window declares it and never creates it.
import QtQuick

Item {
}
