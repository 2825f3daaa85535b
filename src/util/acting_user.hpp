#pragma once
// The user a thread acts for, as far as the data and temporary folders go (what stands in for the
// Windows user's known folders). Unset, which is the normal case, the process environment decides
// (XDG_CONFIG_HOME, HOME, TMPDIR; config/paths.hpp). A test that runs several simulated machines in one
// process sets it per thread, so that each machine's core keeps files of its own.
//
// Hazard: the setting belongs to a thread. The threads a core starts carry over the setting of the
// thread that started them (the runtime's workers, every PartThread); a thread started any other way
// acts for the process environment.
#include <filesystem>
#include <optional>

namespace korvane {

struct UserFolders {
    std::filesystem::path config_home;  // in place of XDG_CONFIG_HOME
    std::filesystem::path temp;         // in place of TMPDIR
};

// This thread's setting; none when the process environment decides.
std::optional<UserFolders> acting_user_folders();

// Sets this thread's setting for the object's lifetime and restores the one before.
class ActAsUser {
public:
    explicit ActAsUser(std::optional<UserFolders> folders);
    ~ActAsUser();
    ActAsUser(const ActAsUser&) = delete;
    ActAsUser& operator=(const ActAsUser&) = delete;

private:
    std::optional<UserFolders> previous_;
};

}  // namespace korvane
