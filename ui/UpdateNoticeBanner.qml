// An update banner with the release notes; the window declares two and creates neither.
import QtQuick

Item {
}
