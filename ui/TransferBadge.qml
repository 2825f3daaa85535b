// The transfer badge of the left column: the running file transfer's title and progress line.
import QtQuick

Item {
}
