// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/media_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace vz::record {

namespace {

constexpr const char* module_name = "vozizora-media.so";

// The folder the running executable is in, from the kernel rather than argv[0]
// (which anyone can set) or the working directory (where anyone may have put
// a file of that name).
std::optional<std::string> own_folder() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return std::nullopt;
    std::string folder(path.data(), std::size_t(length));
    const auto slash = folder.rfind('/');
    if (slash == std::string::npos || folder.front() != '/') return std::nullopt;
    return folder.substr(0, slash);
}

// Where the module may be: beside the executable (the build tree), then in
// the installed library folder relative to it.
std::vector<std::string> module_places(const std::string& folder) {
    std::vector<std::string> places{folder + "/" + module_name};
#ifdef VOZIZORA_MEDIA_RELDIR
    places.push_back(folder + "/" VOZIZORA_MEDIA_RELDIR "/" + module_name);
#endif
    return places;
}

}  // namespace

const capture::MediaModule* load_media_module(std::string& error) {
    const std::optional<std::string> folder = own_folder();
    if (!folder) {
        error =
            "cannot load the video and sound encoders: the recorder's own folder is unknown "
            "(/proc/self/exe cannot be read)";
        return nullptr;
    }
    void* handle = nullptr;
    std::string path, reason;
    for (const std::string& place : module_places(*folder)) {
        path = place;
        if ((handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
        const char* why = dlerror();
        // The first place's reason is the one worth reading unless it is only missing.
        if (reason.empty() || access(path.c_str(), F_OK) == 0) reason = why ? why : path;
    }
    if (handle == nullptr) {
        error = "cannot load the video and sound encoders: " + reason +
                " (--video and --audio need the vozizora-media package: apt-get install "
                "vozizora-media)";
        return nullptr;
    }
    using Entry = const capture::MediaModule* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, capture::media_module_entry));
    const capture::MediaModule* module = entry ? entry() : nullptr;
    if (module == nullptr || module->version != capture::media_module_version) {
        error =
            "cannot load the video and sound encoders: " + path +
            (module == nullptr ? " has no entry point" : " was built for another recorder version");
        dlclose(handle);
        return nullptr;
    }
    return module;
}

}  // namespace vz::record
