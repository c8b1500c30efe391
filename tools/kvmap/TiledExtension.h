// `kvmap tiled-extension`: puts the Kavrel map format into the user's Tiled
// extensions folder, and takes it out again.
#pragma once

#include <string>
#include <string_view>

namespace kvmap {

// The folder Tiled 1.8 loads the user's extensions from:
// $XDG_CONFIG_HOME/tiled/extensions, or $HOME/.config/tiled/extensions.
// Throws kv::UserError when neither variable names a folder.
std::string TiledExtensionsFolder();

// The extension's own folder in `extensions`, and its two files there.
std::string ExtensionFolder(const std::string& extensions);
std::string ExtensionScript(const std::string& extensions);
std::string ExtensionTileset(const std::string& extensions);

// The script as installed: the template's placeholders replaced by the
// absolute paths of kvmap and of the tileset image, as JavaScript strings.
// The paths must hold no backslash or control character (kvmap checks).
std::string FilledScript(std::string_view script, const std::string& kvmap,
                         const std::string& tilesetImage);

// Whether `installed` is a script this install wrote: it starts with the
// template's first line.
bool IsOurScript(std::string_view installed, std::string_view script);

} // namespace kvmap
