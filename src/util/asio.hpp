#pragma once
// The one place that includes standalone Asio, so its configuration macros stay the same everywhere.
#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

namespace asio {
// Asio 1.22 keeps as_tuple in experimental; later versions have it in asio itself.
using asio::experimental::as_tuple;
}  // namespace asio
