#include "util/task_end.hpp"

#include "util/asio.hpp"

namespace korvane {

std::string exception_text(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown exception";
    }
}

bool cancelled_by_owner(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const asio::system_error& x) {
        return x.code() == asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

}  // namespace korvane
