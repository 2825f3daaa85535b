#pragma once
// The one place that includes standalone Asio, so its configuration macros stay the same everywhere.
#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <asio.hpp>
#include <asio/experimental/awaitable_operators.hpp>
