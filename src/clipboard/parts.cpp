#include "clipboard/parts.hpp"

#include "logging.hpp"

namespace korvane::clipboard {

ClipboardPoll::ClipboardPoll(std::shared_ptr<ClipboardShared> shared, win::ClipboardApi& api, OutboundSender outbound,
                             Clock clock)
    : thread_(std::nullopt, [poller = std::make_shared<ClipboardPoller>(std::move(shared), api, std::move(outbound),
                                                                         std::move(clock))](const PartThread::Run& run) {
          poller->log_start();
          while (run.sleep_for(kPollInterval)) {
              try {
                  if (poller->tick() == PollStep::Stop) return;
              } catch (const std::exception& e) {
                  logging::warn(kClipLog, "[clip:poll] tick failed: {}", e.what());
              }
          }
      }) {}

ClipboardWorker::ClipboardWorker(ClipWorkerContext ctx, Receiver<net::IncomingMessage> inbound)
    : senders_(ctx.senders), ole_(ctx.ole),
      thread_(std::nullopt, [ctx = std::move(ctx), inbound = std::move(inbound)](const PartThread::Run& run) mutable {
          clipboard_worker_thread(std::move(ctx), std::move(inbound), run.running());
      }) {}

void ClipboardWorker::request_stop() {
    thread_.request_stop();
    if (ole_) ole_->request_stop();
}

bool ClipboardWorker::finished() const {
    return thread_.finished() && senders_->running() == 0 && (!ole_ || ole_->finished());
}

}  // namespace korvane::clipboard
