#pragma once
// Visiting a variant with one lambda per alternative, and a concept for a lambda that serves several.
#include <concepts>

namespace korvane {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

template <class M, class... Kinds>
concept OneOf = (std::same_as<M, Kinds> || ...);

}  // namespace korvane
