/*
 * Works out where Tiled's extension goes and turns the script template into the installed script.
 * The folder comes from the environment, and the paths of the script and the image are built on
 * it. FilledScript puts absolute paths into a copy of the template, and IsOurScript recognises the
 * result later by its first line.
 */
#include "TiledExtension.h"

#include "model/Errors.h"

#include <cstdlib>

namespace kvmap {

namespace {

// A non-empty absolute path from the environment, or nothing.
std::string FolderVariable(const char* name) {
    const char* value = std::getenv(name);
    // A relative path counts as unset, so XDG_CONFIG_HOME=conf falls back to HOME.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// Replaces the one quoted placeholder; a template without it is no template
// of ours.
void Fill(std::string& script, std::string_view placeholder, const std::string& path) {
    const std::string quoted = "\"" + std::string(placeholder) + "\"";
    const std::size_t at = script.find(quoted);
    if (at == std::string::npos || script.find(quoted, at + 1) != std::string::npos) {
        throw kv::UserError("the extension's script has no single " + std::string(placeholder) +
                            " to fill in");
    }
    std::string literal = "\"";
    for (const char c : path) {
        // Only quotes need escaping, because callers must pass paths without backslashes: /a"b is
        // written as "/a\"b".
        if (c == '"') {
            literal += '\\';
        }
        literal += c;
    }
    script.replace(at, quoted.size(), literal + "\"");
}

} // namespace

std::string TiledExtensionsFolder() {
    // As Qt's configuration folder, which Tiled's extensions path follows.
    std::string config = FolderVariable("XDG_CONFIG_HOME");
    if (config.empty()) {
        const std::string home = FolderVariable("HOME");
        if (home.empty()) {
            throw kv::UserError("neither XDG_CONFIG_HOME nor HOME names a folder: "
                                "cannot tell where Tiled looks for extensions");
        }
        config = home + "/.config";
    }
    return config + "/tiled/extensions";
}

std::string ExtensionFolder(const std::string& extensions) {
    return extensions + "/kavrel-map";
}

std::string ExtensionScript(const std::string& extensions) {
    return ExtensionFolder(extensions) + "/kavrel-map.js";
}

std::string ExtensionTileset(const std::string& extensions) {
    return ExtensionFolder(extensions) + "/kavrel-terrain.png";
}

std::string FilledScript(std::string_view script, const std::string& kvmap,
                         const std::string& tilesetImage) {
    std::string out(script);
    Fill(out, "@KVMAP@", kvmap);
    Fill(out, "@TILESET_IMAGE@", tilesetImage);
    return out;
}

bool IsOurScript(std::string_view installed, std::string_view script) {
    // Without a newline, find gives npos, npos + 1 wraps to 0, and the empty line matches nothing.
    // Install passes the filled script and uninstall the raw template, so the first line must hold
    // no placeholder.
    const std::string_view first = script.substr(0, script.find('\n') + 1);
    return !first.empty() && installed.substr(0, first.size()) == first;
}

} // namespace kvmap
