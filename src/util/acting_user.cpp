#include "util/acting_user.hpp"

#include <utility>

namespace korvane {

namespace {
thread_local std::optional<UserFolders> t_folders;
}  // namespace

std::optional<UserFolders> acting_user_folders() { return t_folders; }

ActAsUser::ActAsUser(std::optional<UserFolders> folders) : previous_(std::exchange(t_folders, std::move(folders))) {}

ActAsUser::~ActAsUser() { t_folders = std::move(previous_); }

}  // namespace korvane
