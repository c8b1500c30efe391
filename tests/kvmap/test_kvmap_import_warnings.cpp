// `kvmap import` of Tiled maps, as TMX and as Tiled's JSON, with what it reads
// past: each case's warnings on stderr, exit 1 and nothing written, or with
// --lenient the map saved (stderr alone is read: stdout goes to /dev/null);
// and a .json that is neither form.
#include "kvmap_test_util.h"
#include "map_test_util.h"
#include "mapfile/MapFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using kvmaptest::Outcome;
using kvmaptest::Q;
using kvmaptest::Shell;

// One object of an object layer, kept free of either file form so that Tmx and Tmj can write the
// same one. An object that is no point gets a fixed size of 5 × 5 in both.
struct Object {
    int id;
    // The map is two tiles wide and one high, so x = 10 falls in column 1 and x = 30 in column 2;
    // both writers put y at 10, in row 1.
    int x; // pixels, 20 to a tile
    bool point;
    // Separate from the property "name": an object whose properties hold no name can still get its
    // species from this one, as the second case below expects.
    std::string tiledName;                                       // Tiled's own name
    std::vector<std::pair<std::string, std::string>> properties; // name, value
};

// An image layer is written by its name alone, with a fixed picture; its objects are then left out
// of both forms.
struct Layer {
    std::string name;
    std::vector<Object> objects;
    bool image = false;
};

// What varies from case to case. Size, tileset and terrain are the same for each document and
// stand in the two writers.
struct Doc {
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<Layer> layers;
};

// Writes the document as TMX by joining strings. Nothing is escaped, so names and values must hold
// no quote, ampersand or angle bracket. The result must describe the same map as Tmj gives, since
// one list of warnings is expected of both.
std::string Tmx(const Doc& d) {
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map orientation=\"orthogonal\" "
                    "width=\"2\" height=\"1\" tilewidth=\"20\" tileheight=\"20\">\n<properties>";
    for (const auto& [n, v] : d.properties) {
        t += "<property name=\"" + n + "\" value=\"" + v + "\"/>";
    }
    t += "</properties>\n<tileset firstgid=\"1\" name=\"t\" tilewidth=\"20\" tileheight=\"20\" "
         "tilecount=\"4\" columns=\"4\"><image source=\"kavrel-terrain.png\"/></tileset>\n"
         "<layer id=\"1\" name=\"terrain\" width=\"2\" height=\"1\"><data encoding=\"csv\">1,2"
         "</data></layer>\n";
    for (const Layer& l : d.layers) {
        // An image layer has no object group to open or close, so the rest of the loop is passed
        // over.
        if (l.image) {
            t += "<imagelayer name=\"" + l.name + "\"><image source=\"a.png\"/></imagelayer>\n";
            continue;
        }
        t += "<objectgroup name=\"" + l.name + "\">";
        for (const Object& o : l.objects) {
            // A point has no width or height and carries a point element; any other object has
            // both sizes and no such element. The two conditions on o.point must stay in step, or
            // the object would be half of each kind.
            t += "<object id=\"" + std::to_string(o.id) + "\" name=\"" + o.tiledName + "\" x=\"" +
                 std::to_string(o.x) + "\" y=\"10\"" +
                 (o.point ? "" : " width=\"5\" height=\"5\"") + "><properties>";
            for (const auto& [n, v] : o.properties) {
                t += "<property name=\"" + n + "\" value=\"" + v + "\"/>";
            }
            t += std::string("</properties>") + (o.point ? "<point/>" : "") + "</object>";
        }
        t += "</objectgroup>\n";
    }
    return t + "</map>\n";
}

// Writes names and values as Tiled's list of properties, each of type string, even a count such as
// "5". The text starts as the bracket alone, so a length above 1 means an entry is already there
// and a comma is due. No pairs give "[]".
std::string JsonProperties(const std::vector<std::pair<std::string, std::string>>& ps) {
    std::string t = "[";
    for (const auto& [n, v] : ps) {
        t += std::string(t.size() > 1 ? ", " : "") + "{\"name\": \"" + n +
             "\", \"type\": \"string\", \"value\": \"" + v + "\"}";
    }
    return t + "]";
}

// The JSON twin of Tmx: the same 2 × 1 map, tileset and terrain, with the layers in the same
// order. A change to the fixed part of one has to be made in the other as well. Here too the texts
// go in unescaped.
std::string Tmj(const Doc& d) {
    std::string t = "{\"type\": \"map\", \"orientation\": \"orthogonal\", \"infinite\": false, "
                    "\"width\": 2, \"height\": 1, \"tilewidth\": 20, \"tileheight\": 20,\n"
                    "\"properties\": " +
                    JsonProperties(d.properties) +
                    ",\n\"tilesets\": [{\"firstgid\": 1, \"name\": \"t\", \"image\": "
                    "\"kavrel-terrain.png\"}],\n\"layers\": [{\"type\": \"tilelayer\", "
                    "\"name\": \"terrain\", \"width\": 2, \"height\": 1, \"data\": [1, 2]}";
    // The terrain layer is already in the list, so each further layer can begin with a comma.
    for (const Layer& l : d.layers) {
        if (l.image) {
            t +=
                ",\n{\"type\": \"imagelayer\", \"name\": \"" + l.name + "\", \"image\": \"a.png\"}";
            continue;
        }
        t += ",\n{\"type\": \"objectgroup\", \"name\": \"" + l.name + "\", \"objects\": [";
        for (std::size_t i = 0; i < l.objects.size(); ++i) {
            const Object& o = l.objects[i];
            // Objects are separated by index, as the first has none before it. A point says so
            // with a key of its own, where TMX uses an element.
            t += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(o.id) +
                 ", \"name\": \"" + o.tiledName + "\", \"x\": " + std::to_string(o.x) +
                 ", \"y\": 10" + (o.point ? ", \"point\": true" : ", \"width\": 5, \"height\": 5") +
                 ", \"properties\": " + JsonProperties(o.properties) + "}";
        }
        t += "]}";
    }
    return t + "]}\n";
}

// The army most cases expect to find: x = 10 puts it in column 1, and its species comes from the
// property, as Tiled's own name is empty.
const Object Vosa{1, 10, true, "", {{"name", "Vosa"}, {"count", "5"}}};

} // namespace

TEST(KvmapImportWarnings, WhatIsReadPastIsListedAndStopsAllButALenientImport) {
    // One document and what both forms of it must give. The warnings stand in the order they are
    // printed, since the whole output is compared.
    struct Case {
        const char* label;
        Doc doc;
        std::vector<std::string> warnings; // after "kvmap: FILE: warning: "
        const char* army;                  // the species on column 1, or none
    };
    // Stands in column 2 and is used only in layers that must be ignored, so column 2 has to stay
    // empty in each imported map.
    const Object twin{2, 30, true, "", {{"name", "Mravenec"}, {"count", "2"}}};
    const Case cases[] = {
        {"armies in another letter case", {{}, {{"Armies", {Vosa}}}}, {}, "Vosa"},
        {"Tiled's name of the object as the species",
         {{}, {{"armies", {{1, 10, true, "Vosa", {{"count", "5"}}}}}}},
         {},
         "Vosa"},
        {"the one layer of point objects",
         {{}, {{"Object Layer 1", {Vosa}}, {"empty", {}}}},
         {"no object layer is named \"armies\"; the armies are read from \"Object Layer 1\", the "
          "one layer of point objects",
          "the object layer \"empty\" is ignored (it is empty)"},
         "Vosa"},
        {"a layer of notes beside the armies",
         {{}, {{"notes", {{3, 30, false, "", {}}, twin}}, {"armies", {Vosa}}}},
         {"the object layer \"notes\" is ignored, and its 2 objects with it"},
         "Vosa"},
        {"two layers of points and none named armies",
         {{}, {{"a", {Vosa}}, {"b", {twin}}}},
         {"the object layer \"a\" is ignored, and its 1 object with it (no layer is named "
          "\"armies\", and 2 layers hold point objects)",
          "the object layer \"b\" is ignored, and its 1 object with it (no layer is named "
          "\"armies\", and 2 layers hold point objects)"},
         nullptr},
        {"unknown properties",
         {{{"name", "Pole"}, {"colour", "red"}, {"width", "9"}},
          {{"armies", {{1, 10, true, "", {{"name", "Vosa"}, {"count", "5"}, {"hp", "3"}}}}}}},
         {"the map property \"colour\" is ignored; a map has name, speed, limit, author, min, max "
          "and description",
          "the map property \"width\" is ignored; a map has name, speed, limit, author, min, max "
          "and description",
          "the army object 1's property \"hp\" is ignored; an army has name and count"},
         "Vosa"},
        {"an image layer",
         {{}, {{"armies", {Vosa}}, {"picture", {}, true}}},
         {"the image layer \"picture\" is ignored"},
         "Vosa"},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        // The extension picks the reader, and the warnings name the file, so the expected text is
        // built anew for each form.
        for (const char* form : {"a.tmx", "a.tmj"}) {
            SCOPED_TRACE(std::string(c.label) + ", " + form);
            const std::string in = dir / form;
            kvtest::Spit(in, std::string(form) == "a.tmx" ? Tmx(c.doc) : Tmj(c.doc));
            std::string listed;
            for (const std::string& w : c.warnings) {
                listed += "kvmap: " + in + ": warning: " + w + "\n";
            }
            const std::string out = dir / "out.XML";
            // The order of the redirections matters: stderr is first sent to where stdout goes,
            // then stdout alone is thrown away. The other way round both would be lost.
            const Outcome strict =
                Shell("(\"$K\" import " + Q(in) + " -o " + Q(out) + " 2>&1 >/dev/null)");
            if (c.warnings.empty()) {
                EXPECT_EQ(strict.status, 0) << strict.out;
                EXPECT_EQ(strict.out, "");
                EXPECT_TRUE(std::filesystem::exists(out));
            } else {
                EXPECT_EQ(strict.status, 1);
                // The closing line counts the warnings and has a singular: one gives "1 warning,
                // so nothing is written", two give "2 warnings, so nothing is written".
                EXPECT_EQ(strict.out,
                          listed + "kvmap: " + in + ": " + std::to_string(c.warnings.size()) +
                              " warning" + (c.warnings.size() == 1 ? "" : "s") +
                              ", so nothing is written; --lenient imports what is read\n");
                EXPECT_FALSE(std::filesystem::exists(out));
            }
            // A strict import without warnings has written the file. It must go, or the check
            // after the lenient run could pass on the old one.
            std::filesystem::remove(out);
            const Outcome lenient =
                Shell("(\"$K\" import " + Q(in) + " -o " + Q(out) + " --lenient 2>&1 >/dev/null)");
            EXPECT_EQ(lenient.status, 0);
            // A lenient run prints the same warnings but no closing count; with no warnings it
            // prints nothing.
            EXPECT_EQ(lenient.out, listed);
            // Ends the test if there is no file, as the load below needs one.
            ASSERT_TRUE(std::filesystem::exists(out));
            kv::Grid grid;
            kv::MapFields fields;
            kv::LoadMapFile(out, grid, fields);
            // The grid is indexed by column, then row, both from 1. A null army stands for a map
            // in which no layer was read as armies, so the cell has no unit.
            EXPECT_EQ(grid[1][1].unitName.str(), c.army ? c.army : "");
            EXPECT_EQ(grid[2][1].unitName.str(), "");
            std::filesystem::remove(out);
        }
    }
}

// A layer of point objects read for want of "armies" is held to an armies'
// layer's rules.
TEST(KvmapImportWarnings, TheLayerReadAsArmiesKeepsTheirRules) {
    kvtest::TempDir dir;
    // The second object has a size and so is no point. The layer still counts as the one layer of
    // point objects because of the first.
    const Doc doc{{}, {{"Object Layer 1", {Vosa, {2, 30, false, "", {}}}}}};
    for (const auto& [form, text] : {std::pair{"a.tmx", Tmx(doc)}, std::pair{"a.tmj", Tmj(doc)}}) {
        SCOPED_TRACE(form);
        kvtest::Spit(dir / form, text);
        // Even a lenient import fails here: an object that is no point in the armies' layer is an
        // error, not something to read past.
        const Outcome run = kvmaptest::ImportLenient(dir / form, dir / "out.XML");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("object 2 in \"Object Layer 1\" is not a point; an army is a point "
                               "object (no layer is named \"armies\", so the armies are read from "
                               "\"Object Layer 1\", the one layer of point objects)"),
                  std::string::npos)
            << run.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.XML"));
    }
}

// A .json is kvmap's form or Tiled's by its keys; a Tiled map saved as .json
// imports as its .tmj does, and one that is neither names both forms.
TEST(KvmapImportWarnings, AJsonOfEitherFormOrNeither) {
    kvtest::TempDir dir;
    const std::string tmj = kvtest::Slurp(kvmaptest::TmxFixtures + "/encoding-csv.tmj");
    // The same bytes under another extension, so only the keys inside can tell that this is
    // Tiled's form.
    kvtest::Spit(dir / "tiled.json", tmj);
    ASSERT_EQ(kvmaptest::ImportLenient(dir / "tiled.json", dir / "a.XML").status, 0);
    ASSERT_EQ(kvmaptest::ImportLenient(kvmaptest::TmxFixtures + "/encoding-csv.tmx", dir / "b.XML")
                  .status,
              0);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both maps in full.
    EXPECT_TRUE(kvtest::Slurp(dir / "a.XML") == kvtest::Slurp(dir / "b.XML"));
    // An empty object, and one with keys that belong to neither list in the message.
    for (const char* json : {"{}", "{\"backgroundcolour\": \"#ffffff\", \"nodes\": []}"}) {
        SCOPED_TRACE(json);
        kvtest::Spit(dir / "n.json", json);
        const Outcome run = kvmaptest::Import(dir / "n.json", dir / "n.XML");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "kvmap: " + (dir / "n.json") +
                               ": the document is neither of the two JSON forms of a map looked "
                               "for: kvmap's own (keys name, width, height, speed, limit, author, "
                               "min, max, description, cells, armies) nor Tiled's (keys type "
                               "\"map\", orientation, width, height, tilesets, layers)\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "n.XML"));
    }
}
