/*
 * Finds kvmap's modules from the running program's own path, loads them with dlopen and hands out
 * their tables of function pointers. Forms, Drawing and Layout go through Once, which calls
 * LoadPart on first use and keeps the table for later calls.
 */
#include "Parts.h"

#include "model/Errors.h"

#include <climits>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace kvmap {

namespace {

// The parts lie at a fixed place relative to the program itself, as they are
// installed (and as the build tree lays them out): no search path, no
// environment, decides what code kvmap runs.
std::string PartPath(const char* file) {
    std::string path = ProgramPath();
    // Keeps the slash: "/usr/bin/kvmap" becomes "/usr/bin/".
    path.erase(path.rfind('/') + 1);
    return path + KV_PARTS_FROM_BIN + "/" + file;
}

template <class Part> const Part* LoadPart(const char* file, const char* symbol) {
    const std::string path = PartPath(file);
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        throw kv::UserError(std::string("cannot load kvmap's part ") + file + ": " + ::dlerror());
    }
    using Get = const Part* (*)();
    const auto get = reinterpret_cast<Get>(::dlsym(module, symbol));
    const Part* part = get != nullptr ? get() : nullptr;
    // Compared as text, since equal literals in two modules have different addresses.
    if (part == nullptr || std::string_view(part->version) != KV_VERSION) {
        throw kv::UserError(std::string("kvmap's part ") + path +
                            " belongs to another build of kvmap");
    }
    return part;
}

// The statics exist once per Part type, so loading one part does not block another. A throw leaves
// the pointer null, and the next call tries again.
template <class Part> const Part& Once(const char* file, const char* symbol) {
    static std::mutex lock;
    static const Part* part = nullptr;
    const std::lock_guard<std::mutex> hold(lock);
    if (part == nullptr) {
        part = LoadPart<Part>(file, symbol);
    }
    return *part;
}

} // namespace

std::string ProgramPath() {
    char self[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        throw kv::UserError("cannot find kvmap's own path");
    }
    return std::string(self, static_cast<std::size_t>(n));
}

const FormsPart& Forms() {
    return Once<FormsPart>("kvmap-forms.so", "kvmap_forms_part");
}

const DrawPart& Drawing() {
    return Once<DrawPart>("kvmap-draw.so", "kvmap_draw_part");
}

const LayoutPart& Layout() {
    return Once<LayoutPart>("kvmap-layout.so", "kvmap_layout_part");
}

} // namespace kvmap
