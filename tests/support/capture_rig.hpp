#pragma once
// The capture sources of a simulated machine over a router rig: this machine with a peer on its
// right, capture on, and the hooks holding the capture as the capture thread leaves them.
#include "router_rig.hpp"
#include "win/input/hooks.hpp"

namespace korvane::test {

struct CaptureRig {
    CaptureRig() {
        rig.capture->capturing = true;
        hooks.store_hook_state(rig.capture);
    }
    // The pointer crosses the right edge; true once the route points at the peer. The items of the
    // crossing are dropped.
    bool cross_to_peer() {
        const bool crossed = rig.move(1910, 500) && !rig.move(1913, 500) && input::route_is_remote(*rig.capture);
        rig.items();
        return crossed;
    }

    RouterRig rig{rig_layout({rig_local(), rig_peer(2, 1920, 0)})};
    input::CaptureHooks hooks{rig.machine.desktop(), rig.machine.display(), rig.clock, false};
};

}  // namespace korvane::test
