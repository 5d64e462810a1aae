#pragma once
// Nothing may unwind through a Qt frame: Debian's QtGui and QtWidgets are
// built without exception support. Every slot, timer callback and event
// override runs inside this guard, which hands an escaped failure to the
// failure hook and lets the event loop go on.
#include <functional>
#include <type_traits>
#include <utility>

namespace tolvane {

void runGuarded(const std::function<void()>& body);

// Wraps a callable for connect(): whatever the signal passes is forwarded when
// the callable takes it, and dropped otherwise.
template <class F, class... Args> void callWithWhatFits(F& f, Args&&... args)
{
    if constexpr (std::is_invocable_v<F&, Args...>)
        f(std::forward<Args>(args)...);
    else
        f();
}

template <class F> auto guarded(F f)
{
    return [f = std::move(f)](auto&&... args) mutable {
        runGuarded([&] { callWithWhatFits(f, std::forward<decltype(args)>(args)...); });
    };
}

} // namespace tolvane
