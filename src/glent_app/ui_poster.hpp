#pragma once
// Hands closures from other threads to the UI thread's event loop. Qt drops events for an object that
// is gone but tells the sender nothing, so the poster is closed explicitly when the loop has ended:
// from then on every post fails, which is how the status thread learns to stop.
#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>

namespace korvane::glent_app {

class UiPoster {
public:
    // `context` lives on the UI thread; closures run there, in the order posted.
    explicit UiPoster(QObject* context) : context_(context) {}
    ~UiPoster() { close(); }
    UiPoster(const UiPoster&) = delete;
    UiPoster& operator=(const UiPoster&) = delete;

    bool post(std::function<void()> work);
    // Called on the UI thread once its loop has ended, before `context` goes.
    void close();

private:
    std::mutex mu_;
    QPointer<QObject> context_;
    bool closed_ = false;
};

}  // namespace korvane::glent_app
