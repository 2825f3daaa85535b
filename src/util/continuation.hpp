#pragma once
// A completion token adapter that marks its handler as the continuation of the running task. When an
// operation completes at once (a socket write that the kernel takes whole, a read of bytes already
// there), Asio posts its handler; a continuation goes to the posting worker's own queue and runs there
// next, where an ordinary handler goes to the shared queue and wakes an idle worker for it. With many
// workers the second way costs a wake-up and a thread hop per step of a message's way, for work the
// first worker was about to do anyway. Only for steps of one sequential task, such as a coroutine's
// own awaited operations.
#include <type_traits>
#include <utility>

#include "util/asio.hpp"

namespace korvane {

template <class CompletionToken>
struct as_continuation_t {
    CompletionToken token;
};

template <class CompletionToken>
as_continuation_t<std::decay_t<CompletionToken>> as_continuation(CompletionToken&& token) {
    return {std::forward<CompletionToken>(token)};
}

namespace continuation_detail {

template <class Handler>
struct handler {
    template <class... Args>
    void operator()(Args&&... args) {
        std::move(inner)(std::forward<Args>(args)...);
    }
    Handler inner;
};

template <class Handler>
bool asio_handler_is_continuation(handler<Handler>*) {
    return true;
}

}  // namespace continuation_detail
}  // namespace korvane

namespace asio {

template <class CompletionToken, class Signature>
struct async_result<korvane::as_continuation_t<CompletionToken>, Signature> {
    using return_type = typename async_result<CompletionToken, Signature>::return_type;

    template <class Initiation>
    struct init_wrapper {
        template <class Handler, class... Args>
        void operator()(Handler&& handler, Args&&... args) {
            std::move(initiation)(korvane::continuation_detail::handler<std::decay_t<Handler>>{std::forward<Handler>(handler)},
                                  std::forward<Args>(args)...);
        }
        Initiation initiation;
    };

    template <class Initiation, class RawCompletionToken, class... Args>
    static return_type initiate(Initiation&& initiation, RawCompletionToken&& token, Args&&... args) {
        return async_initiate<CompletionToken, Signature>(
            init_wrapper<std::decay_t<Initiation>>{std::forward<Initiation>(initiation)},
            token.token, std::forward<Args>(args)...);
    }
};

template <template <typename, typename> class Associator, class Handler, class DefaultCandidate>
struct associator<Associator, korvane::continuation_detail::handler<Handler>, DefaultCandidate>
    : Associator<Handler, DefaultCandidate> {
    static typename Associator<Handler, DefaultCandidate>::type get(
        const korvane::continuation_detail::handler<Handler>& h, const DefaultCandidate& c = DefaultCandidate()) noexcept {
        return Associator<Handler, DefaultCandidate>::get(h.inner, c);
    }
};

}  // namespace asio
