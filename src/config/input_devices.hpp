#pragma once
// The user's choice of the keyboards and mice withheld from sharing (input_devices.bin): a list of
// device ids in the stored-record encoding, in no particular order.
#include <set>
#include <string>

#include "util/error.hpp"

namespace korvane::config {

// The ids of the devices the user withheld; devices not in it are shared.
using WithheldInputDevices = std::set<std::string>;

// The withheld set from input_devices.bin; empty when there is no data folder, no file, or a record
// that cannot be read or decoded (that file is kept aside, with a warning).
WithheldInputDevices load_input_preferences();

// Replaces input_devices.bin with the whole set. Without a data folder nothing is kept and the result
// is success.
Status save_input_preferences(const WithheldInputDevices& withheld);

}  // namespace korvane::config
