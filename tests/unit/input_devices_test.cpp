// This machine's keyboards and mice from the simulated raw input list and registry: ids, names, the
// system entries, the duplicate and numbering rules, the order and the withheld set.
#include <gtest/gtest.h>

#include "input/capture.hpp"
#include "sim/control/verbs.hpp"
#include "sim/devices/devices.hpp"
#include "win/input_devices/input_devices.hpp"
#include "win/wide_string.hpp"

namespace korvane::input_devices {
namespace {

using protocol::InputDeviceInfo;
using protocol::InputDeviceKind;
using K = InputDeviceKind;
using namespace std::string_literals;

constexpr std::string_view kEnum = "SYSTEM\\CurrentControlSet\\Enum\\";

win::RegistryValue sz(std::string_view text, std::uint32_t type = win::kRegSz) {
    return {type, win::to_utf16(text) + u'\0'};
}

struct Devices {
    sim::InputDevices sim;
    // A device whose path names the registry key "HID\<instance>".
    std::uint64_t add(std::uint32_t type, const std::string& instance) {
        return sim.plug({type, win::to_utf16("\\\\?\\HID#" + instance + "#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}")});
    }
    void name(const std::string& instance, const std::string& value_name, win::RegistryValue v) {
        sim.set_registry_value(std::string(kEnum) + "HID\\" + instance, value_name, std::move(v));
    }
    std::vector<InputDeviceInfo> list(const config::WithheldInputDevices& withheld = {}) {
        return enumerate_input_devices(sim, withheld);
    }
};

std::vector<std::pair<std::string, K>> names(const std::vector<InputDeviceInfo>& list) {
    std::vector<std::pair<std::string, K>> out;
    for (const auto& d : list) out.emplace_back(d.name, d.kind);
    return out;
}

TEST(InputDevices, TheIdIsSipHashOneThreeOfThePathAndAnEndByte) {
    EXPECT_EQ(device_id_for_path("\\\\?\\HID#VID_046D&PID_C52B&MI_00#7&1a2b3c4d&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}"),
              "a3deff6ddace8f2e");
    EXPECT_EQ(device_id_for_path("x").size(), 16u);
}

TEST(InputDevices, RegistryKeysAndNamesFollowThePathAndTheValueTypes) {
    const std::pair<std::string_view, std::string_view> keys[] = {
        {"\\\\?\\HID#VID_1&PID_2#7&a&0#{guid}", "HID\\VID_1&PID_2\\7&a&0"},
        {"\\??\\ACPI#PNP0303#4&1#{guid}", "ACPI\\PNP0303\\4&1"},
        {"\\\\?\\ROOT#RDP_KBD#0000", "ROOT\\RDP_KBD\\0000"},  // no "#{": the whole path
        {"##{guid}", ""},
    };
    for (auto [path, key] : keys) EXPECT_EQ(registry_key_for_path(path), key) << path;

    const std::pair<win::RegistryValue, std::string_view> values[] = {
        {sz("@msmouse.inf,%hid.mousedevice%;HID-compliant mouse"), "HID-compliant mouse"},
        {sz("  Ergo Keyboard  "), "Ergo Keyboard"},
        {sz("a;b; Last part ", win::kRegExpandSz), "Last part"},
        {{win::kRegMultiSz, u"First\0Second\0\0"s}, "First\nSecond"},
        {sz("@x;", win::kRegSz), ""},
        {{win::kRegDword, u"\x0001"}, ""},
        {{win::kRegBinary, u"Text"}, ""},
    };
    for (const auto& [v, name] : values) EXPECT_EQ(name_from_registry_value(v), name);
}

TEST(InputDevices, WithoutRawDevicesOrWithFailingListCallsOnlyTheSystemEntriesRemain) {
    const std::vector<InputDeviceInfo> system = {{"system-keyboard", "System Keyboard", K::Keyboard, true},
                                                 {"system-mouse", "System Mouse", K::Mouse, true}};
    for (auto fail : {std::optional<sim::DeviceCall>{}, std::optional{sim::DeviceCall::GetRawInputDeviceList},
                      std::optional{sim::DeviceCall::GetRawInputDeviceListRead}}) {
        Devices d;
        if (fail) {
            d.add(win::kRimTypeKeyboard, "KBD");
            d.sim.fail_calls(*fail, 1, 5);
        }
        EXPECT_EQ(d.list(), system);
    }
    Devices d;
    auto withheld = d.list({"system-mouse"});
    EXPECT_FALSE(withheld[1].shared);
    EXPECT_FALSE(input::any_shared_device(withheld, K::Mouse));
    EXPECT_TRUE(input::any_shared_device(withheld, K::Keyboard));
}

TEST(InputDevices, NamesComeFromTheRegistryElseAreNumberedPerKindInEnumerationOrder) {
    Devices d;
    d.add(win::kRimTypeMouse, "M1");
    d.add(win::kRimTypeHid, "GAMEPAD");  // not counted
    d.add(win::kRimTypeKeyboard, "K1");
    d.add(win::kRimTypeKeyboard, "K2");
    d.add(win::kRimTypeMouse, "M2");
    d.name("K1", "FriendlyName", sz("  "));
    d.name("K1", "DeviceDesc", sz("@keyboard.inf,%hid%;Desk Keyboard"));
    d.name("M2", "FriendlyName", {win::kRegDword, u"\x0001"});  // not text: the fallback
    EXPECT_EQ(names(d.list()), (std::vector<std::pair<std::string, K>>{
                                   {"Desk Keyboard", K::Keyboard}, {"Keyboard 2", K::Keyboard},
                                   {"Mouse 1", K::Mouse}, {"Mouse 2", K::Mouse}}));
    EXPECT_EQ(d.sim.open_keys(), 0u) << "every key it opened is closed";
}

TEST(InputDevices, GenericNamesCollapsePerKindAndRepeatedNamesAreNumbered) {
    Devices d;
    for (auto inst : {"H1", "H2", "H3"}) {
        d.add(win::kRimTypeKeyboard, inst);
        d.name(inst, "DeviceDesc", sz("HID  Keyboard Device"));
    }
    for (auto inst : {"E1", "E2"}) {
        d.add(win::kRimTypeKeyboard, inst);
        d.name(inst, "FriendlyName", sz("Ergo Keyboard"));
    }
    d.add(win::kRimTypeMouse, "WM");
    d.name("WM", "FriendlyName", sz("Wireless Receiver"));
    d.add(win::kRimTypeKeyboard, "WK");
    d.name("WK", "FriendlyName", sz("Wireless Receiver"));
    const auto list = d.list();
    EXPECT_EQ(names(list), (std::vector<std::pair<std::string, K>>{{"Ergo Keyboard (1)", K::Keyboard},
                                                                   {"Ergo Keyboard (2)", K::Keyboard},
                                                                   {"HID  Keyboard Device", K::Keyboard},
                                                                   {"Wireless Receiver (2)", K::Keyboard},
                                                                   {"Wireless Receiver (1)", K::Mouse}}));
    EXPECT_EQ(list[2].id, device_id_for_path("\\\\?\\HID#H1#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}"))
        << "the first of the generic interfaces stays";
}

TEST(InputDevices, OnlyMiceGiveTheSystemKeyboardAndTheWithheldSetWithholdsExactlyItsIds) {
    Devices d;
    d.add(win::kRimTypeMouse, "M1");
    d.add(win::kRimTypeMouse, "M2");
    auto list = d.list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "system-keyboard");
    const std::string m1 = list[1].id;
    list = d.list({m1, "gone-device"});
    EXPECT_FALSE(list[1].shared);
    EXPECT_TRUE(list[2].shared);
    EXPECT_TRUE(list[0].shared);
}

TEST(InputDevices, ADeviceWhoseNameCannotBeReadIsSkippedAndTheOthersStay) {
    Devices d;
    d.add(win::kRimTypeKeyboard, "K1");
    d.sim.plug({win::kRimTypeKeyboard, u""});           // no name
    d.sim.plug({win::kRimTypeKeyboard, u"\0  \0"s});  // nothing left after trimming
    d.add(win::kRimTypeKeyboard, "K4");
    d.sim.fail_calls(sim::DeviceCall::GetRawInputDeviceInfo, 1, 5);  // the first one's name fails
    EXPECT_EQ(names(d.list()), (std::vector<std::pair<std::string, K>>{{"Keyboard 4", K::Keyboard},
                                                                       {"System Mouse", K::Mouse}}));
    d.sim.fail_calls(sim::DeviceCall::RegOpenKeyEx, -1, 5);
    EXPECT_EQ(d.list().size(), 3u);
}

TEST(InputDevices, TheMachinesControlVerbsPlugDevicesAndSetTheirNames) {
    sim::Machine machine;
    auto ask = [&](const std::string& line) { return sim::answer_control_request(machine, line); };
    const auto plugged = ask("plug-device keyboard \\\\?\\HID#KB1#{guid}");
    ASSERT_FALSE(plugged.error) << *plugged.error;
    ASSERT_EQ(plugged.values.size(), 1u);
    EXPECT_FALSE(ask("registry-value SYSTEM\\CurrentControlSet\\Enum\\HID\\KB1 FriendlyName sz Desk%20Keyboard")
                     .error);
    EXPECT_EQ(ask("raw-devices").values,
              std::vector<std::string>{plugged.values[0] + "=keyboard:\\\\?\\HID#KB1#{guid}"});
    EXPECT_EQ(names(enumerate_input_devices(machine.platform().devices, {})),
              (std::vector<std::pair<std::string, K>>{{"Desk Keyboard", K::Keyboard}, {"System Mouse", K::Mouse}}));

    EXPECT_EQ(ask("plug-device pen x").error, "KIND must be keyboard, mouse or hid, not \"pen\"");
    EXPECT_EQ(ask("registry-value K N qword x").error,
              "TYPE must be sz, expand_sz, multi_sz, binary or dword, not \"qword\"");
    EXPECT_EQ(ask("unplug-device x").error, "HANDLE must be a number, not \"x\"");
    EXPECT_FALSE(ask("unplug-device " + plugged.values[0]).error);
    EXPECT_EQ(ask("unplug-device " + plugged.values[0]).error, "no device " + plugged.values[0]);
    EXPECT_TRUE(ask("raw-devices").values.empty());
}

}  // namespace
}  // namespace korvane::input_devices
