#include "glent_app/ui_poster.hpp"

#include <QMetaObject>

namespace korvane::glent_app {

bool UiPoster::post(std::function<void()> work) {
    std::lock_guard lock(mu_);
    // While not closed the context is alive: close() runs on its thread before it is destroyed.
    if (closed_ || !context_) return false;
    return QMetaObject::invokeMethod(context_.data(), std::move(work), Qt::QueuedConnection);
}

void UiPoster::close() {
    std::lock_guard lock(mu_);
    closed_ = true;
}

}  // namespace korvane::glent_app
