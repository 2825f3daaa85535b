// The dashboard's permission notice: the main window's panel, laid over the whole page's width.
import QtQuick
import Korvane

PermissionPanel {
    required property var dashboard

    objectName: "dashboardPermissionPanel"
    app: dashboard.app
    area_width: dashboard.page_width
    area_height: dashboard.page_height
}
