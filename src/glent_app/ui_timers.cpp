#include "glent_app/ui_timers.hpp"

#include <QThread>
#include <QTimer>

namespace korvane::glent_app {

QtUiTimers::QtUiTimers() : context_(std::make_unique<QObject>()) {}

QtUiTimers::~QtUiTimers() = default;

bool QtUiTimers::on_own_thread() const {
    return QThread::currentThread() == context_->thread() && context_->thread()->eventDispatcher() != nullptr;
}

TimerHandle QtUiTimers::single_shot(std::chrono::milliseconds delay, std::function<void()> work) {
    if (!on_own_thread()) return nullptr;
    auto token = std::make_shared<TimerToken>();
    QTimer::singleShot(delay, context_.get(), [token, work = std::move(work)] {
        if (token->cancelled()) return;
        token->cancel();
        work();
    });
    return token;
}

TimerHandle QtUiTimers::repeat(std::chrono::milliseconds interval, std::function<void()> work) {
    if (!on_own_thread()) return nullptr;
    auto token = std::make_shared<TimerToken>();
    auto* timer = new QTimer(context_.get());
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, token, work = std::move(work)] {
        if (token->cancelled()) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        work();
    });
    timer->start();
    return token;
}

}  // namespace korvane::glent_app
