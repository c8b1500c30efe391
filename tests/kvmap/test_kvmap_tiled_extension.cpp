// The Tiled extension, as a user sets it up and uses it: `kvmap
// tiled-extension install` in a scratch home, then Tiled itself (without a
// display) opening and saving map files through it, byte for byte as kvmap
// export and import give them, and refusing what the format cannot hold.
#include "kvmap_test_util.h"
#include "map_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kvmaptest::Outcome;
using kvmaptest::Q;
using kvmaptest::Shell;

namespace fs = std::filesystem;

// A scratch user: home, Tiled's configuration and every temporary file in a
// fresh folder, never the real user's.
class ScratchUser {
public:
    explicit ScratchUser(bool xdgConfig = false) : xdgConfig_(xdgConfig) {
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "tmp");
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
    }
    // The environment every command of this user runs in.
    std::string Env() const {
        std::string env = "env -u XDG_CONFIG_HOME HOME=" + Q(dir_ / "home") +
                          " TMPDIR=" + Q(dir_ / "tmp") + " XDG_RUNTIME_DIR=" + Q(dir_ / "run") +
                          " QT_QPA_PLATFORM=offscreen";
        if (xdgConfig_) {
            env += " XDG_CONFIG_HOME=" + Q(dir_ / "config");
        }
        return env + " ";
    }
    std::string Extensions() const {
        return xdgConfig_ ? dir_ / "config/tiled/extensions"
                          : dir_ / "home/.config/tiled/extensions";
    }
    Outcome Kvmap(const std::string& args) const { return Shell(Env() + "\"$K\" " + args); }
    Outcome Tiled(const std::string& args) const {
        return Shell(Env() + "'" TILED_PATH "' " + args);
    }
    // What the extension left in the temporary folder: Tiled's own lock
    // file and nothing else.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir_.path() / "tmp")) {
            const std::string name = e.path().filename().string();
            if (name.rfind("qtsingleapp-tiled", 0) != 0) {
                left.push_back(name);
            }
        }
        return left;
    }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    kvtest::TempDir dir_;
    bool xdgConfig_;
};

std::vector<fs::path> GoldenMaps() {
    std::vector<fs::path> maps;
    for (const auto& e : fs::directory_iterator(KV_TEST_DATA)) {
        if (e.path().extension() == ".XML") {
            maps.push_back(e.path());
        }
    }
    std::sort(maps.begin(), maps.end());
    return maps;
}

} // namespace

// Installed where Tiled 1.8 looks (XDG_CONFIG_HOME, else ~/.config), with
// this kvmap's path written in; installed again over itself; removed with its
// folder, and nothing else in the extensions folder touched.
TEST(KvmapTiledExtension, InstallsWhereTiledLooksAndUninstallsOnlyItsOwn) {
    for (const bool xdg : {false, true}) {
        SCOPED_TRACE(xdg ? "XDG_CONFIG_HOME" : "HOME");
        const ScratchUser user(xdg);
        const std::string ext = user.Extensions();
        fs::create_directories(ext);
        kvtest::Spit(ext + "/other.js", "// someone else's\n");

        for (int round = 0; round < 2; ++round) {
            const Outcome in = user.Kvmap("tiled-extension install");
            ASSERT_EQ(in.status, 0) << in.out;
        }
        const std::string script = kvtest::Slurp(ext + "/kavrel-map/kavrel-map.js");
        EXPECT_NE(script.find("var KVMAP = \"" + fs::canonical(KVMAP_PATH).string() + "\";"),
                  std::string::npos)
            << script;
        EXPECT_NE(script.find("var TILESET_IMAGE = \"" + ext + "/kavrel-map/kavrel-terrain.png\";"),
                  std::string::npos);
        EXPECT_EQ(script.find("@KVMAP@"), std::string::npos);
        // Tiled loads it from there: the format is one it writes.
        const Outcome formats = user.Tiled("--export-formats");
        EXPECT_NE(formats.out.find("\n kavrel\n"), std::string::npos) << formats.out;

        const Outcome out = user.Kvmap("tiled-extension uninstall");
        ASSERT_EQ(out.status, 0) << out.out;
        EXPECT_FALSE(fs::exists(ext + "/kavrel-map"));
        EXPECT_EQ(kvtest::Slurp(ext + "/other.js"), "// someone else's\n");
        const Outcome again = user.Kvmap("tiled-extension uninstall");
        EXPECT_EQ(again.status, 0) << again.out;
        EXPECT_NE(again.out.find("not installed"), std::string::npos) << again.out;
    }
}

// A file of the extension's name that is not ours is neither replaced nor
// removed; a folder of ours that holds more loses only our files.
TEST(KvmapTiledExtension, LeavesFilesThatAreNotItsOwn) {
    const ScratchUser user;
    const std::string folder = user.Extensions() + "/kavrel-map";
    fs::create_directories(folder);
    const std::string foreign = "tiled.log('mine');\n";
    kvtest::Spit(folder + "/kavrel-map.js", foreign);
    for (const char* action : {"install", "uninstall"}) {
        SCOPED_TRACE(action);
        const Outcome run = user.Kvmap(std::string("tiled-extension ") + action);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("is not the Kavrel map format's"), std::string::npos) << run.out;
        EXPECT_EQ(kvtest::Slurp(folder + "/kavrel-map.js"), foreign);
        EXPECT_FALSE(fs::exists(folder + "/kavrel-terrain.png"));
    }

    fs::remove(folder + "/kavrel-map.js");
    ASSERT_EQ(user.Kvmap("tiled-extension install").status, 0);
    kvtest::Spit(folder + "/notes.txt", "keep");
    ASSERT_EQ(user.Kvmap("tiled-extension uninstall").status, 0);
    EXPECT_FALSE(fs::exists(folder + "/kavrel-map.js"));
    EXPECT_FALSE(fs::exists(folder + "/kavrel-terrain.png"));
    EXPECT_EQ(kvtest::Slurp(folder + "/notes.txt"), "keep");

    const Outcome bad = user.Kvmap("tiled-extension reinstall");
    EXPECT_EQ(bad.status, 2) << bad.out;
}

// Every golden map with a Tiled form, through Tiled and the extension: opened
// and exported to TMX it comes back as kvmap's own export does; kvmap's TMX
// saved as a map file is kvmap import's file; opened and saved as a map file
// it is the same file again. A map without a Tiled form is refused on
// opening, with kvmap's message, and nothing is written. No temporary file
// stays behind.
TEST(KvmapTiledExtension, TiledOpensAndSavesTheGoldenMapsByteForByte) {
    const ScratchUser user;
    ASSERT_EQ(user.Kvmap("tiled-extension install").status, 0);
    const std::string image = user.Extensions() + "/kavrel-map/kavrel-terrain.png";
    int withTiledForm = 0;
    for (const fs::path& map : GoldenMaps()) {
        SCOPED_TRACE(map.filename().string());
        const std::string dir = user / "w";
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string k = dir + "/k.tmx";
        const Outcome exported = user.Kvmap("export " + Q(map) + " -o " + Q(k));
        const Outcome opened = user.Tiled("--export-map " + Q(map) + " " + Q(dir + "/t.tmx"));
        if (exported.status != 0) {
            // kvmap's reason, as Tiled shows a read's error.
            const std::string reason = exported.out.substr(0, exported.out.find('\n'));
            EXPECT_NE(opened.status, 0);
            EXPECT_NE(opened.out.find(reason), std::string::npos) << opened.out;
            EXPECT_FALSE(fs::exists(dir + "/t.tmx"));
            continue;
        }
        ++withTiledForm;
        ASSERT_EQ(opened.status, 0) << opened.out;
        ASSERT_EQ(user.Kvmap("import " + Q(k) + " -o " + Q(dir + "/k.XML")).status, 0);
        const std::string expected = kvtest::Slurp(dir + "/k.XML");

        // The TMX Tiled wrote names the installed tileset image, not a
        // temporary one.
        const std::string tmx = kvtest::Slurp(dir + "/t.tmx");
        EXPECT_NE(tmx.find("source=\"" + fs::relative(image, dir).string() + "\""),
                  std::string::npos)
            << tmx;
        const Outcome back = user.Kvmap("import " + Q(dir + "/t.tmx") + " -o " + Q(dir + "/t.XML"));
        ASSERT_EQ(back.status, 0) << back.out;
        EXPECT_EQ(kvtest::Slurp(dir + "/t.XML"), expected);

        const Outcome saved = user.Tiled("--export-map kavrel " + Q(k) + " " + Q(dir + "/s.XML"));
        ASSERT_EQ(saved.status, 0) << saved.out;
        EXPECT_EQ(kvtest::Slurp(dir + "/s.XML"), expected);

        // Tiled's TMX format claims .xml too, so the format is named.
        const Outcome both = user.Tiled("--export-map kavrel " + Q(map) + " " + Q(dir + "/b.XML"));
        ASSERT_EQ(both.status, 0) << both.out;
        EXPECT_EQ(kvtest::Slurp(dir + "/b.XML"), expected);
        EXPECT_EQ(user.Leftovers(), std::vector<std::string>{});
    }
    // The golden maps hold both kinds.
    EXPECT_GT(withTiledForm, 0);
    EXPECT_LT(withTiledForm, static_cast<int>(GoldenMaps().size()));
    EXPECT_EQ(user.Leftovers(), std::vector<std::string>{});
}

// A Tiled map the map format cannot hold is refused on saving: the format's
// write returns kvmap's message, which Tiled's error display shows (a probe
// format calls it as Tiled's save does), `tiled --export-map` fails with it
// on the console, no new file is made, and a map already there stays byte for
// byte as it was.
TEST(KvmapTiledExtension, SavingRefusesWhatAMapCannotHold) {
    const ScratchUser user;
    ASSERT_EQ(user.Kvmap("tiled-extension install").status, 0);
    const std::string dir = user / "w";
    fs::create_directories(dir);
    // Reads the TMX a .probe file names, saves it through the map format
    // into the file the next line names, and prints the error Tiled holds.
    kvtest::Spit(user.Extensions() + "/probe.js", R"(
tiled.registerMapFormat("probe", {
    name: "probe", extension: "probe",
    read: function (fileName) {
        var f = new TextFile(fileName, TextFile.ReadOnly);
        var lines = f.readAll().split("\n");
        f.close();
        var map = tiled.mapFormat("tmx").read(lines[0]);
        // Tiled's wrapper throws the text a write returned, as its error.
        try {
            tiled.mapFormat("kavrel").write(map, lines[1]);
            console.log("write went through");
        } catch (e) {
            console.log("write refused [" + e.message + "]");
        }
        throw new Error("probe done");
    },
});
)");
    const std::string good = dir + "/good.tmx";
    ASSERT_EQ(
        user.Kvmap("export " + Q(KV_TEST_DATA "/worked-example.XML") + " -o " + Q(good)).status, 0);
    const std::string tmx = kvtest::Slurp(good);
    const auto changed = [&tmx](const std::string& from, const std::string& to) {
        const std::size_t at = tmx.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        std::string out = tmx;
        return at == std::string::npos ? out : out.replace(at, from.size(), to);
    };
    struct Case {
        const char* label;
        std::string tmx;
        const char* message;
        const char* inTiled = nullptr; // what Tiled's message says beyond kvmap's first line
    };
    const Case cases[] = {
        // The army stands in cell (2, 1); zed holds none.
        {"army on zed", changed("1,2\n", "1,4\n"), "zed"},
        {"empty cell", changed("1,2\n", "1,0\n"), "has no tile"},
        {"name too long", changed("Beru\xc5\xa1ka", "Beru\xc5\xa1kaBeru\xc5\xa1ka"), "10"},
        {"count 0",
         changed("name=\"count\" type=\"int\" value=\"1\"",
                 "name=\"count\" type=\"int\" value=\"0\""),
         "count"},
        // A layer a map file has no room for would be dropped: refused, with
        // a way out a Tiled user has.
        {"a layer of notes",
         changed("<objectgroup", "<objectgroup id=\"9\" name=\"notes\"/>\n <objectgroup"),
         "the object layer \"notes\" is ignored",
         "1 warning, so nothing is written; a map file cannot hold it: take it out of the map in "
         "Tiled to save"},
    };
    const std::string old = kvtest::DataFile("messy.XML");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string bad = dir + "/bad.tmx";
        kvtest::Spit(bad, c.tmx);
        const Outcome direct = user.Kvmap("import " + Q(bad) + " -o " + Q(dir + "/x.XML"));
        ASSERT_EQ(direct.status, 1) << direct.out;
        // kvmap's message without the file it names, which is a temporary
        // one when the extension runs it.
        const std::string reason = direct.out.substr(direct.out.find(".tmx: ") + 6);
        ASSERT_NE(reason.find(c.message), std::string::npos) << direct.out;

        const std::string target = dir + "/new.XML";
        kvtest::Spit(dir + "/x.probe", bad + "\n" + target + "\n");
        const Outcome probed = user.Tiled("--export-map " + Q(dir + "/x.probe") + " " + Q(good));
        // kvmap's one line is the whole message, or its first.
        EXPECT_NE(probed.out.find("write refused [kvmap: the map in Tiled: " +
                                  reason.substr(0, reason.find('\n')) +
                                  (c.inTiled == nullptr ? "]" : "\n")),
                  std::string::npos)
            << probed.out;
        if (c.inTiled != nullptr) {
            EXPECT_NE(probed.out.find(std::string(c.inTiled) + "]"), std::string::npos)
                << probed.out;
            EXPECT_EQ(probed.out.find("--lenient"), std::string::npos) << probed.out;
        }
        EXPECT_FALSE(fs::exists(target));

        const Outcome fresh = user.Tiled("--export-map kavrel " + Q(bad) + " " + Q(target));
        EXPECT_NE(fresh.status, 0);
        EXPECT_NE(fresh.out.find(reason.substr(0, reason.find('\n'))), std::string::npos)
            << fresh.out;
        EXPECT_FALSE(fs::exists(target));

        kvtest::Spit(dir + "/old.XML", old);
        const Outcome over =
            user.Tiled("--export-map kavrel " + Q(bad) + " " + Q(dir + "/old.XML"));
        EXPECT_NE(over.status, 0);
        EXPECT_EQ(kvtest::Slurp(dir + "/old.XML"), old);
    }
    EXPECT_EQ(user.Leftovers(), std::vector<std::string>{});
}

// A script copied by hand, without install's paths, says how to set it up.
TEST(KvmapTiledExtension, ACopyWithoutInstallSaysHowToInstall) {
    const ScratchUser user;
    const std::string folder = user.Extensions() + "/kavrel-map";
    fs::create_directories(folder);
    fs::copy_file(fs::path(KVMAP_PATH).parent_path() /
                      "../share/kavrel-map-editor/tiled/kavrel-map.js",
                  folder + "/kavrel-map.js");
    const std::string out = user / "out.tmx";
    const Outcome opened =
        user.Tiled("--export-map " + Q(KV_TEST_DATA "/worked-example.XML") + " " + Q(out));
    EXPECT_NE(opened.status, 0);
    EXPECT_NE(opened.out.find("kvmap tiled-extension install"), std::string::npos) << opened.out;
    EXPECT_FALSE(fs::exists(out));
}
