#include "record/media_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace vz::record {

namespace {

constexpr const char* module_name = "vozizora-media.so";

// The folder the running executable is in, from the kernel rather than argv[0].
std::string own_folder() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return ".";
    std::string folder(path.data(), std::size_t(length));
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

}  // namespace

const capture::MediaModule* load_media_module(std::string& error) {
    const std::string path = own_folder() + "/" + module_name;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = "cannot load the video and sound encoders: " + std::string(reason ? reason : path);
        return nullptr;
    }
    using Entry = const capture::MediaModule* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, capture::media_module_entry));
    if (entry == nullptr) {
        error = "cannot load the video and sound encoders: " + path + " has no entry point";
        dlclose(handle);
        return nullptr;
    }
    return entry();
}

}  // namespace vz::record
