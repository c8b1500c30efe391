// `kvmap export` and `kvmap import` with Tiled maps, run as a user runs them:
// a map goes to TMX and back to the same bytes, Tiled's own renderer draws the
// export as `kvmap render` draws the map, maps as Tiled saves them come in
// from every encoding, and what a map cannot hold is refused by name.
#include "child_peak.h"
#include "kvmap_test_util.h"
#include "map_test_util.h"
#include "mapfile/MapFile.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kvmaptest::AllBytesMap;
using kvmaptest::ClearedMap;
using kvmaptest::CsvFixtureWith;
using kvmaptest::Export;
using kvmaptest::Import;
using kvmaptest::Map;
using kvmaptest::MapNaming;
using kvmaptest::Outcome;
using kvmaptest::Q;
using kvmaptest::RandomMap;
using kvmaptest::Shell;
using kvmaptest::TmxFixtures;
using kvmaptest::WorkedExample;

std::unique_ptr<Map> Opened(const std::string& path) {
    auto map = std::make_unique<Map>();
    kv::LoadMapFile(path, map->grid, map->fields);
    return map;
}

// Descriptions whose lines the TMX must keep apart: none, one empty line,
// control characters, a lone CR or LF inside a line, tabs.
std::unique_ptr<Map> Descriptions(kv::TextLines lines) {
    auto map = ClearedMap();
    map->fields.description = std::move(lines);
    map->fields.name = "\t a\x01 b\x7F ";
    return map;
}

struct RoundTrip {
    std::string label;
    std::unique_ptr<Map> map;
};

std::vector<RoundTrip> RoundTrips() {
    std::vector<RoundTrip> cases;
    cases.push_back({"defaults", ClearedMap()});
    cases.push_back({"worked example", WorkedExample()});
    cases.push_back({"random 100 x 100", RandomMap(20261214, true)});
    cases.push_back({"every byte", AllBytesMap()});
    cases.push_back({"no description", Descriptions({})});
    cases.push_back({"one empty line", Descriptions({""})});
    cases.push_back({"empty lines", Descriptions({"", "", "x", ""})});
    cases.push_back({"breaks inside lines", Descriptions({"a\rb", "c\nd", "\n", "\r", "e\r"})});
    return cases;
}

// Runs Tiled itself, without a display, its settings kept in `dir` rather
// than in the user's own.
Outcome Tiled(const std::string& program, const std::string& args, const kvtest::TempDir& dir) {
    return Shell("QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + Q(dir.path()) +
                 " HOME=" + Q(dir.path()) + " XDG_CONFIG_HOME=" + Q(dir / "config") + " '" +
                 program + "' " + args);
}

} // namespace

// xml -> tmx -> xml gives the file back byte for byte; so does a TMX that
// Tiled has opened and saved again in its own way (properties sorted, the
// description as an element's text).
TEST(KvmapTmx, ExportThenImportGivesTheFileBack) {
    kvtest::TempDir dir;
    for (const RoundTrip& c : RoundTrips()) {
        SCOPED_TRACE(c.label);
        const std::string xml = kv::BuildMapFile(c.map->fields, c.map->grid);
        kvtest::Spit(dir / "a.XML", xml);
        const Outcome out = Export(dir / "a.XML", dir / "a.tmx");
        ASSERT_EQ(out.status, 0) << out.out;
        const Outcome in = Import(dir / "a.tmx", dir / "b.XML");
        ASSERT_EQ(in.status, 0) << in.out;
        EXPECT_EQ(kvtest::Slurp(dir / "b.XML"), xml);

        const Outcome saved =
            Tiled(TILED_PATH, "--export-map tmx " + Q(dir / "a.tmx") + " " + Q(dir / "t.tmx"), dir);
        ASSERT_EQ(saved.status, 0) << saved.out;
        ASSERT_NE(kvtest::Slurp(dir / "t.tmx"), kvtest::Slurp(dir / "a.tmx"));
        const Outcome back = Import(dir / "t.tmx", dir / "c.XML");
        ASSERT_EQ(back.status, 0) << back.out;
        EXPECT_EQ(kvtest::Slurp(dir / "c.XML"), xml);
    }
    // The tileset's image lies beside the map, where the map names it.
    const QImage tiles(QString::fromStdString(dir / "kavrel-terrain.png"));
    EXPECT_EQ(tiles.size(), QSize(80, 20));
    EXPECT_NE(kvtest::Slurp(dir / "a.tmx").find("source=\"kavrel-terrain.png\""),
              std::string::npos);
}

TEST(KvmapTmx, ExportRefusesWhatATiledMapCannotGiveBack) {
    struct Case {
        const char* width;
        const char* height;
        int kind; // of cell (2, 1); 0 leaves it norm
        const char* message;
    };
    const Case cases[] = {
        {"0", "5", 0, "width \"0\" is not a whole number from 1 to 100"},
        {"101", "5", 0, "width \"101\""},
        {"5", "-3", 0, "height \"-3\""},
        {"$0A", "5", 0, "width \"$0A\""},
        {" 7", "5", 0, "width \" 7\""},
        {"07", "5", 0, "width \"07\""},
        {"5", "5", 5, "column 2, row 1 is of kind 5"},
        {"5", "5", 0xFF, "column 2, row 1 is of kind 255"},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto map = ClearedMap();
        map->fields.width = c.width;
        map->fields.height = c.height;
        if (c.kind != 0) {
            map->grid[2][1].setKind(c.kind);
        }
        // The writer refuses a size it cannot convert, so the file is made by hand.
        std::string xml = kv::BuildMapFile(kv::MapFields{}, map->grid);
        xml.replace(xml.find("<width>10<"), 10, std::string("<width>") + c.width + "<");
        xml.replace(xml.find("<height>10<"), 11, std::string("<height>") + c.height + "<");
        kvtest::Spit(dir / "a.XML", xml);
        const Outcome out = Export(dir / "a.XML", dir / "a.tmx");
        EXPECT_EQ(out.status, 1) << out.out;
        EXPECT_NE(out.out.find(c.message), std::string::npos) << out.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "a.tmx"));
        // The JSON form keeps them as they are.
        EXPECT_EQ(Export(dir / "a.XML", dir / "a.json").status, 0);
    }
}

// Tiled's own renderer draws the export as `kvmap render` draws the map at
// cell size 20, except where either marks an army: kvmap by the cell's army
// picture, Tiled by the pin of a point object, reaching past its cell, which is
// why Tiled draws the terrain alone here.
TEST(KvmapTmx, TiledDrawsTheExportAsKvmapDrawsTheMap) {
    auto map = RandomMap(7, true);
    map->fields.width = "37";
    map->fields.height = "23";
    kvtest::TempDir dir;
    kv::SaveMapFile(dir / "a.XML", map->fields, map->grid);
    ASSERT_EQ(Export(dir / "a.XML", dir / "a.tmx").status, 0);
    const Outcome tiled =
        Tiled(TMXRASTERIZER_PATH,
              "--hide-layer armies " + Q(dir / "a.tmx") + " " + Q(dir / "tiled.png"), dir);
    ASSERT_EQ(tiled.status, 0) << tiled.out;
    ASSERT_EQ(Shell("\"$K\" render " + Q(dir / "a.XML") + " -o " + Q(dir / "kvmap.png")).status, 0);
    const QImage ours =
        QImage(QString::fromStdString(dir / "kvmap.png")).convertToFormat(QImage::Format_RGB32);
    // Tiled leaves what no tile covers transparent; the editor's surface is white.
    const QImage drawn(QString::fromStdString(dir / "tiled.png"));
    QImage theirs(drawn.size(), QImage::Format_RGB32);
    theirs.fill(Qt::white);
    QPainter(&theirs).drawImage(0, 0, drawn);
    ASSERT_EQ(ours.size(), QSize(37 * 20, 23 * 20));
    // The terrain layer's offset of one pixel shows in Tiled's image as one
    // more row and column, which the editor's view cuts off.
    ASSERT_EQ(theirs.size(), ours.size() + QSize(1, 1));
    int compared = 0;
    int armies = 0;
    for (int py = 0; py < ours.height(); ++py) {
        for (int px = 0; px < ours.width(); ++px) {
            // Cell (x, y) covers pixels (x - 1) * 20 + 1 .. x * 20.
            const int x = (px + 19) / 20;
            const int y = (py + 19) / 20;
            if (x >= 1 && y >= 1 && kv::ArmyWritten(map->grid[x][y])) {
                ++armies;
                continue;
            }
            ++compared;
            ASSERT_EQ(theirs.pixel(px, py), ours.pixel(px, py)) << "pixel " << px << ", " << py;
        }
    }
    EXPECT_GT(armies, 0);
    EXPECT_GT(compared, ours.width() * ours.height() / 2);
}

TEST(KvmapTmx, ImportReadsEveryEncodingTiledWrites) {
    kvtest::TempDir dir;
    // Each fixture as Tiled saved it, and as Tiled's own export to JSON made
    // of it (`tiled --export-map json`): the two give the same file.
    for (const char* encoding : {"xml", "csv", "base64", "zlib", "gzip"}) {
        for (const char* form : {".tmx", ".tmj"}) {
            SCOPED_TRACE(std::string(encoding) + form);
            const std::string fixture = TmxFixtures + "/encoding-" + encoding + form;
            const Outcome run = kvmaptest::ImportLenient(fixture, dir / "a.XML");
            ASSERT_EQ(run.status, 0) << run.out;
            // The other object layer is read past, and says so.
            EXPECT_EQ(run.out, "kvmap: " + fixture +
                                   ": warning: the object layer \"notes\" is ignored, and its 1 "
                                   "object with it\n");
            const auto map = Opened(dir / "a.XML");
            EXPECT_EQ(map->fields.width, "3");
            EXPECT_EQ(map->fields.height, "2");
            EXPECT_EQ(map->fields.name, "Potok");
            EXPECT_EQ(map->fields.author, "Hana");
            EXPECT_EQ(map->fields.speed, "3"); // absent: a new map's
            EXPECT_EQ(map->fields.description, (kv::TextLines{"Louka", "u potoka"}));
            // The tileset's "kind" properties decide, whatever the tile order;
            // the last tile is flipped, which a terrain ignores.
            const int kinds[2][3] = {{1, 2, 3}, {4, 1, 2}};
            for (int y = 1; y <= 2; ++y) {
                for (int x = 1; x <= 3; ++x) {
                    EXPECT_EQ(map->grid[x][y].kind, kinds[y - 1][x - 1]) << x << ", " << y;
                }
            }
            // The point at (40, 50) with 32-pixel tiles stands on column 2, row 2;
            // the other object layer holds no armies.
            EXPECT_EQ(map->grid[2][2].unitName.str(), "Vosa");
            EXPECT_EQ(map->grid[2][2].unitCount, 5);
            EXPECT_TRUE(map->grid[1][1].unitName.empty());
            const std::string first = dir / "first.XML";
            if (std::string(encoding) == "xml" && std::string(form) == ".tmx") {
                std::filesystem::copy_file(dir / "a.XML", first);
            } else {
                EXPECT_TRUE(kvtest::Slurp(dir / "a.XML") == kvtest::Slurp(first));
            }
        }
    }
    // A tileset in a file of its own, named relative to the map: a .tsx from
    // the TMX and the JSON map, a .tsj (Tiled's JSON tileset) from JSON.
    for (const char* fixture : {"external.tmx", "external.tmj", "external-tsj.tmj"}) {
        SCOPED_TRACE(fixture);
        ASSERT_EQ(Import(TmxFixtures + "/" + fixture, dir / "b.XML").status, 0);
        const auto external = Opened(dir / "b.XML");
        EXPECT_EQ(external->grid[1][1].kind, 3);
        EXPECT_EQ(external->grid[2][1].kind, 2);
        std::filesystem::remove(dir / "b.XML");
    }
}

// The exported tileset needs no "kind" properties: its image names it.
TEST(KvmapTmx, ImportKnowsTheExportedTilesetByItsImage) {
    kvtest::TempDir dir;
    const auto map = WorkedExample();
    kv::SaveMapFile(dir / "a.XML", map->fields, map->grid);
    ASSERT_EQ(Export(dir / "a.XML", dir / "a.tmx").status, 0);
    std::string tmx = kvtest::Slurp(dir / "a.tmx");
    const std::size_t first = tmx.find("  <tile id=\"0\"");
    const std::size_t end = tmx.find(" </tileset>");
    tmx.erase(first, end - first);
    ASSERT_EQ(tmx.find("\"kind\""), std::string::npos);
    kvtest::Spit(dir / "bare.tmx", tmx);
    ASSERT_EQ(Import(dir / "bare.tmx", dir / "b.XML").status, 0);
    EXPECT_EQ(kvtest::Slurp(dir / "b.XML"), kvtest::Slurp(dir / "a.XML"));
}

TEST(KvmapTmx, ImportRefusesWhatAMapCannotHold) {
    const std::string csv = kvtest::Slurp(TmxFixtures + "/encoding-csv.tmx");
    // Each case replaces one piece of the CSV fixture.
    struct Case {
        std::string from;
        std::string to;
        const char* message;
    };
    std::string deepGroups;
    for (int i = 0; i < 101; ++i) {
        deepGroups = "<group>" + deepGroups + "</group>";
    }
    std::string sixMoreArmies;
    for (int i = 0; i < 6; ++i) {
        sixMoreArmies += "<object x=\"1\" y=\"1\"><point/></object>";
    }
    const Case cases[] = {
        {"orientation=\"orthogonal\"", "orientation=\"isometric\"", "\"isometric\""},
        {"orientation=\"orthogonal\"", "orientation=\"hexagonal\"", "orthogonal map"},
        {"width=\"3\" height=\"2\" tilewidth", "width=\"101\" height=\"2\" tilewidth",
         "101 x 2 tiles; a Kavrel map has at most 100 x 100"},
        {"infinite=\"0\"", "infinite=\"1\"", "infinite"},
        {"<layer id=\"1\" name=\"Tile Layer 1\" width=\"3\" height=\"2\">\n  <data "
         "encoding=\"csv\">\n2,4,1,\n3,2,2147483652\n</data>\n </layer>",
         "", "no tile layer"},
        {"</layer>",
         "</layer><layer width=\"3\" height=\"2\"><data encoding=\"csv\">1,1,1,1,1,1"
         "</data></layer>",
         "a second tile layer"},
        {"2,4,1,", "2,0,1,", "column 2, row 1 has no tile"},
        {"2,4,1,", "2,5,1,", "tile 4 of the tileset \"my terrain\" (at column 2, row 1) has no"},
        {"2,4,1,", "2,4,1,4,", "more than 6 tiles"},
        {"2,4,1,", "2,4,", "its data holds 5"},
        {"2,4,1,", "2,x,1,", "\"x\", which is no tile id"},
        {"value=\"3\"/>", "value=\"7\"/>", "has the kind \"7\""},
        {"x=\"40\" y=\"50\"", "x=\"40\" y=\"64\"", "lies outside the map"},
        {"x=\"40\" y=\"50\"", "x=\"10\" y=\"40\"", "column 1, row 2, which is zed"},
        {"<point/>", "", "is not a point"},
        {"value=\"Vosa\"", "value=\"Sarančatka1\"", "1 to 10 characters"},
        {"value=\"Vosa\"", "value=\"\xE2\x82\xAC\xF0\x9F\x90\x9D\"",
         "the character U+1F41D (at 1) has no Windows-1250 byte"},
        {"value=\"5\"", "value=\"0\"", "has the count \"0\""},
        {"value=\"5\"", "value=\"65536\"", "an army counts 1 to 65535"},
        {"<property name=\"count\" type=\"int\" value=\"5\"/>", "", "lacks the property"},
        {"</objectgroup>\n</map>",
         "</objectgroup><objectgroup name=\"armies\"><object id=\"9\" "
         "x=\"33\" y=\"40\"><properties><property name=\"name\" "
         "value=\"Mol\"/><property name=\"count\" value=\"1\"/>"
         "</properties><point/></object></objectgroup></map>",
         "where the army object 2 stands already"},
        {"</map>", "", "not a well-formed XML document"},
        {"</map>", deepGroups + "</map>", "groups of layers nested more than 100 deep"},
        {"</objectgroup>\n</map>", sixMoreArmies + "</objectgroup>\n</map>",
         "more armies than the map has cells"},
        {"<map ", "<world ", "the document is a <world>, not a <map>"},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string tmx = csv;
        const std::size_t at = tmx.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        tmx.replace(at, c.from.size(), c.to);
        kvtest::Spit(dir / "a.tmx", tmx);
        const Outcome run = Import(dir / "a.tmx", dir / "a.XML");
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "a.XML"));
    }
}

TEST(KvmapTmx, ImportRefusesDamagedCompressedData) {
    const std::string zlib = kvtest::Slurp(TmxFixtures + "/encoding-zlib.tmx");
    const std::size_t start = zlib.find("compression=\"zlib\">\n   ") + 23;
    const std::size_t end = zlib.find('\n', start);
    struct Case {
        std::string data;
        const char* compression;
        const char* message;
    };
    const Case cases[] = {
        // Six tiles and one more, deflated.
        {"eJxjZGBgYMSBAQCMAAg=", "zlib", "holds more than the layer's 6 tiles"},
        {zlib.substr(start, end - start - 8) + "AAAAAAA=", "zlib", "damaged or cut short"},
        {zlib.substr(start, end - start), "gzip", "damaged or cut short"},
        {zlib.substr(start, end - start), "zstd", "\"zstd\" is not read"},
        {"not*base64", "zlib", "not valid base64"},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string tmx = zlib;
        tmx.replace(start, end - start, c.data);
        tmx.replace(tmx.find("\"zlib\""), 6, std::string("\"") + c.compression + "\"");
        kvtest::Spit(dir / "a.tmx", tmx);
        const Outcome run = Import(dir / "a.tmx", dir / "a.XML");
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
}

// A tileset's source may name any file. One that is no tileset is refused
// without a word of what it holds (not its root element, not its text, not
// its lines); a file that cannot be read keeps its own error.
TEST(KvmapTmx, AFileThatIsNoTilesetIsNotQuoted) {
    kvtest::TempDir dir;
    struct Case {
        const char* file;
        std::string bytes; // none: not made
        const char* message;
    };
    const Case cases[] = {
        {"secret.txt", "root:SECRETHASH:0:0\nline two SECRETWORD\n", "is no Tiled tileset"},
        {"secret.xml", "<?xml version=\"1.0\"?>\n\n<SECRETROOT>SECRETWORD</SECRETROOT>\n",
         "is no Tiled tileset"},
        {"secret.dtd",
         "<!DOCTYPE SECRETROOT [<!ENTITY SECRETWORD \"SECRETHASH SECRETHASH\">]>"
         "<SECRETROOT>&SECRETWORD;</SECRETROOT>",
         "is no Tiled tileset"},
        {"broken.xml", "<tileset <SECRETWORD", "is no Tiled tileset"},
        {"entity.xml", "<x a=\"&SECRETWORD;\"/>", "is no Tiled tileset"},
        {"missing.tsx", "", "cannot be read"},
        {".", "", "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!c.bytes.empty()) {
            kvtest::Spit(dir / c.file, c.bytes);
        }
        kvtest::Spit(dir / "a.tmx",
                     MapNaming(std::string("<tileset firstgid=\"1\" source=\"") + c.file + "\"/>"));
        const Outcome run = Import(dir / "a.tmx", dir / "a.XML");
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("SECRET"), std::string::npos) << run.out;
        // Nothing follows the name but the one sentence: no line, no reason.
        if (!c.bytes.empty()) {
            const std::string tail = "\"" + std::string(c.file) + "\" " + c.message;
            EXPECT_EQ(run.out.substr(run.out.find(tail) + tail.size()),
                      " (a .tsx file, an XML document of one <tileset>)\n");
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "a.XML"));
    }
}

// An entity neither XML nor the document declares is refused wherever it
// stands, in element text as in an attribute, with or without an external
// DTD that might have declared it; a declared entity that would grow the text
// is refused too, and one that does not is read.
TEST(KvmapTmx, EntitiesAreDeclaredOrRefused) {
    const std::string dtd = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE map SYSTEM \"map.dtd\">";
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<!DOCTYPE map [<!ENTITY vosa \"Vosa\">]>";
    const std::string growing = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE map [<!ENTITY vosa \"Vosa\"><!ENTITY big \"" +
                                std::string(100, 'x') + "\">]>";
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> edits;
        const char* message;         // none: imported
        const char* saved = nullptr; // what the saved map then holds
    };
    const std::vector<Case> cases = {
        {"in an attribute",
         {{"\"Potok\"", "\"Po&foo;tok\""}},
         "not a well-formed XML document: Entity \"foo\" not declared"},
        {"in element text",
         {{"u potoka", "u &foo;potoka"}},
         "not a well-formed XML document: Entity \"foo\" not declared"},
        {"in tile data",
         {{"2,4,1,", "2,4,&foo;1,"}},
         "not a well-formed XML document: Entity \"foo\" not declared"},
        {"in an attribute, external DTD",
         {{head, dtd}, {"\"Potok\"", "\"Po&foo;tok\""}},
         "not a well-formed XML document: Entity \"foo\" not declared"},
        {"in element text, external DTD",
         {{head, dtd}, {"u potoka", "u &foo;potoka"}},
         "not a well-formed XML document: Entity \"foo\" not declared"},
        {"a long name, cut",
         {{"u potoka", "&" + std::string(500, 'n') + ";"}},
         "Entity \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\""},
        {"declared, growing", {{head, growing}, {"u potoka", "&big;"}}, "longer than its own name"},
        // Qt's reader takes a second use of one entity for a loop, so each
        // place has a case of its own.
        {"declared, in text",
         {{head, declared}, {"u potoka", "&vosa;"}},
         nullptr,
         "Louka\r\nVosa\r\n"},
        {"declared, in an attribute",
         {{head, declared}, {"\"Hana\"", "\"&vosa;\""}},
         nullptr,
         "<author>Vosa<"},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kvtest::Spit(dir / "a.tmx", CsvFixtureWith(c.edits));
        // The fixture's layer of notes is read past.
        const Outcome run = kvmaptest::ImportLenient(dir / "a.tmx", dir / "a.XML");
        if (c.message == nullptr) {
            ASSERT_EQ(run.status, 0) << run.out;
            EXPECT_NE(kvtest::Slurp(dir / "a.XML").find(c.saved), std::string::npos);
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "a.XML"));
    }
}

// Hostile files of tens of MiB: each import ends (refused, or with the map
// when what it holds beside one is only ignored) with peak memory within
// 6 x the input + 100 MiB.
TEST(KvmapTmx, HostileImportsStayWithinBoundedMemory) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow memory is no memory of kvmap's";
#endif
    constexpr std::size_t Size = 40u << 20;
    using Edits = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* label;
        int status;
        std::function<Edits()> edits;
    };
    const Case cases[] = {
        {"description of line breaks", 1,
         [] {
             return Edits{{"u potoka", std::string(Size, '\n')}};
         }},
        {"a name of 40 MiB", 0,
         [] {
             return Edits{{"value=\"Potok\"", "value=\"" + std::string(Size, 'P') + "\""}};
         }},
        {"a description line of 40 MiB", 0,
         [] {
             return Edits{{"u potoka", std::string(Size, 'x')}};
         }},
        {"many properties", 0,
         [] {
             std::string many;
             while (many.size() < Size) {
                 many += "<property name=\"p" + std::to_string(many.size()) + "\" value=\"\"/>";
             }
             return Edits{{"<properties>", "<properties>" + many}};
         }},
        {"armies with many properties", 1,
         [] {
             std::string props;
             for (int i = 0; i < 100; ++i) {
                 props += "<property name=\"p" + std::to_string(i) + "\" value=\"v\"/>";
             }
             const std::string army =
                 "<object x=\"1\" y=\"1\"><properties>" + props + "</properties><point/></object>";
             std::string armies;
             while (armies.size() < Size) {
                 armies += army;
             }
             return Edits{{"<object id=\"2\"", armies + "<object id=\"2\""}};
         }},
        {"entity bomb", 1,
         [] {
             std::string refs;
             while (refs.size() < (1u << 20)) {
                 refs += "&a;";
             }
             return Edits{{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                           "<!DOCTYPE map [<!ENTITY a \"" + std::string(4000, 'x') + "\">]>"},
                          {"u potoka", refs}};
         }},
    };
    kvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(dir / "a.XML");
        std::size_t size = 0;
        {
            const std::string tmx = CsvFixtureWith(c.edits());
            size = tmx.size();
            kvtest::Spit(dir / "a.tmx", tmx);
        }
        const kvmaptest::PeakRun run = kvmaptest::KvmapPeak("import " + Q(dir / "a.tmx") + " -o " +
                                                            Q(dir / "a.XML") + " --lenient");
        EXPECT_EQ(run.status, c.status);
        EXPECT_LE(run.peakBytes, 6 * size + (100u << 20))
            << run.peakBytes / (1 << 20) << " MiB for " << size / (1 << 20) << " MiB";
        EXPECT_EQ(std::filesystem::exists(dir / "a.XML"), c.status == 0);
    }
}

// Tiled's JSON form of the same map, made as hostile in the ways only JSON
// can be, stays within the same bound: a flood of layers, of values, of
// nesting, and texts of tens of MiB.
TEST(KvmapTmx, HostileTiledJsonImportsStayWithinBoundedMemory) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow memory is no memory of kvmap's";
#endif
    constexpr std::size_t Size = 40u << 20;
    const std::string fixture = kvtest::Slurp(TmxFixtures + "/encoding-base64.tmj");
    const auto with = [&fixture](const std::string& from, const std::string& to) {
        std::string json = fixture;
        const std::size_t at = json.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? json : json.replace(at, from.size(), to);
    };
    const auto repeated = [](const std::string& piece) {
        std::string out;
        out.reserve(Size + piece.size());
        while (out.size() < Size) {
            out += piece;
        }
        return out;
    };
    const struct {
        const char* label;
        int status;
        std::string json;
    } cases[] = {
        {"empty object layers", 1,
         with("\"layers\":[",
              "\"layers\":[" + repeated(R"({"type":"objectgroup","name":"n","objects":[]},)"))},
        {"a flood of values", 1,
         with("\"compressionlevel\":-1", "\"x\":[" + repeated("0,") + "0]")},
        {"deep nesting", 1,
         with("\"compressionlevel\":-1",
              "\"x\":" + std::string(Size / 2, '[') + std::string(Size / 2, ']'))},
        {"a name of 40 MiB", 0, with("\"value\":\"Potok\"", "\"value\":\"" + repeated("P") + "\"")},
        // 20 million lines, 40 MB as a map file: within its limit.
        {"a description of line breaks", 0, with("u potoka", repeated("\\n"))},
    };
    kvtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(dir / "a.XML");
        kvtest::Spit(dir / "a.tmj", c.json);
        const kvmaptest::PeakRun run = kvmaptest::KvmapPeak("import " + Q(dir / "a.tmj") + " -o " +
                                                            Q(dir / "a.XML") + " --lenient");
        EXPECT_EQ(run.status, c.status);
        EXPECT_LE(run.peakBytes, 6 * c.json.size() + (100u << 20))
            << run.peakBytes / (1 << 20) << " MiB for " << c.json.size() / (1 << 20) << " MiB";
        EXPECT_EQ(std::filesystem::exists(dir / "a.XML"), c.status == 0);
    }
}
