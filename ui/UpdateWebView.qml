// The update notice's web view, placed by the application over the notice bar. It shows only http
// and https pages, runs the application's script at the creation of each main-frame document, and
// reports the page's console messages and finished loads to its bridge.
import QtQuick
import QtWebEngine
import Korvane

WebEngineView {
    id: view

    required property UpdatePageBridge bridge

    onNavigationRequested: (request) => {
        if (request.isMainFrame && !bridge.may_load(request.url))
            request.action = WebEngineNavigationRequest.IgnoreRequest
    }
    // A link that asks for a window of its own opens in the system's browser instead.
    onNewWindowRequested: (request) => bridge.open_external(request.requestedUrl)
    onJavaScriptConsoleMessage: (level, message, lineNumber, sourceID) => bridge.page_message(message)
    onLoadingChanged: (info) => {
        if (info.status === WebEngineView.LoadSucceededStatus)
            bridge.page_loaded()
    }

    // The script goes in before the page is set, so that it runs on the first document too.
    Component.onCompleted: {
        const script = WebEngine.script()
        script.name = "korvane-update-close"
        script.sourceCode = bridge.script_source
        script.injectionPoint = WebEngineScript.DocumentCreation
        script.worldId = WebEngineScript.MainWorld
        script.runsOnSubFrames = false
        userScripts.insert(script)
        url = bridge.page_url
    }
}
