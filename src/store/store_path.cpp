#include "store/store_path.h"

#include "platform/environment.h"
#include "platform/utf8_path.h"

std::filesystem::path StoreFileIn(const std::filesystem::path& userDataFolder) {
    return userDataFolder / "haldrun.sqlite";
}

std::filesystem::path DefaultUserDataFolder() {
    return UserDataDir().value_or(std::filesystem::path{});
}

std::filesystem::path StoreFile(const std::string& storePathSetting) {
    // In the system's own form: the store's messages show it.
    if (!storePathSetting.empty()) return PathFromUtf8(storePathSetting).make_preferred();
    const std::filesystem::path folder = DefaultUserDataFolder();
    return folder.empty() ? folder : StoreFileIn(folder);
}
