// Writes the tileset's PNG file as a C++ source that defines kvmap::TilesetPng,
// so that an export writes the image without drawing it (and without Qt Gui).

#include "interop/PngImage.h"
#include "interop/Tileset.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kv_maketilesetpng OUT.cpp\n");
        return 2;
    }
    const std::string png = kvmap::EncodePng(kvmap::TerrainTileset());
    std::string out = "// Made by kv_maketilesetpng when the program was built.\n"
                      "#include \"interop/MapTmx.h\"\n\n"
                      "namespace {\nconstexpr unsigned char Png[] = {";
    for (std::size_t i = 0; i < png.size(); ++i) {
        out += (i % 16 == 0) ? "\n    " : " ";
        out += std::to_string(static_cast<unsigned char>(png[i])) + ",";
    }
    out += "\n};\n} // namespace\n\n"
           "std::string_view kvmap::TilesetPng() {\n"
           "    return {reinterpret_cast<const char*>(Png), sizeof Png};\n}\n";
    // Written whole under a temporary name, then renamed: a build stopped
    // half-way leaves no half source behind.
    const std::string temporary = std::string(argv[1]) + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    bool written = f != nullptr && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    written = f != nullptr && std::fclose(f) == 0 && written;
    if (!written || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
