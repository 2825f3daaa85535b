#pragma once
// How a spawned task's end reaches the log: the one completion handler for asio::co_spawn. Every
// exception type is caught, so a task that throws something not derived from std::exception still
// ends only itself, logged, instead of ending the process from inside the runtime.
#include <exception>
#include <string>
#include <utility>

namespace korvane {

// The text of the exception a task ended with: what() of a std::exception, else "unknown exception".
std::string exception_text(const std::exception_ptr& e);

// True for Asio's operation_aborted: the task was cancelled by its owner.
bool cancelled_by_owner(const std::exception_ptr& e);

enum class OnCancel { Report, Ignore };

// A completion handler for a task that returns nothing: hands the exception's text to `report` when
// the task ended by one (for OnCancel::Ignore, unless it was cancelled by its owner).
template <class Report>
auto on_task_failure(Report report, OnCancel on_cancel = OnCancel::Report) {
    return [report = std::move(report), on_cancel](std::exception_ptr e) mutable {
        if (!e) return;
        if (on_cancel == OnCancel::Ignore && cancelled_by_owner(e)) return;
        report(exception_text(e));
    };
}

}  // namespace korvane
