// Kavrel map format for Tiled: opens and saves the game's map files (.XML).
//
// Both ways go through kvmap and Tiled's own TMX format, so a map saved here
// is byte for byte what the editor saves, and what kvmap cannot carry is
// refused with its message instead of being cut. Installed by
// `kvmap tiled-extension install`, which fills in the two paths below.

var KVMAP = "@KVMAP@";
var TILESET_IMAGE = "@TILESET_IMAGE@";

// Fixed paths only, arguments as a list: no shell, and nothing a map holds
// chooses what runs.
var MKTEMP = "/bin/mktemp";

function needInstalled() {
    if (KVMAP.charAt(0) !== "/" || TILESET_IMAGE.charAt(0) !== "/") {
        throw new Error("the Kavrel map format is not set up: install it with " +
                        "\"kvmap tiled-extension install\"");
    }
}

// Runs a program; its exit code, output and error output.
function run(program, args) {
    var p = new Process();
    var code = p.exec(program, args, false);
    var result = { code: code, out: p.readStdOut(), err: p.readStdErr() };
    p.close();
    return result;
}

// A private folder for one read or write (mode 0700, a name no one else
// holds), so that no other user can see or swap its files.
function makeTempFolder() {
    var r = run(MKTEMP, ["-d", "-t", "kavrel-tiled.XXXXXXXX"]);
    var dir = r.out.replace(/\n$/, "");
    if (r.code !== 0 || dir.charAt(0) !== "/") {
        throw new Error("cannot make a temporary folder: " + r.err.trim());
    }
    return dir;
}

// The temporary folder and all it holds go, whatever happened.
function withTempFolder(work) {
    var dir = makeTempFolder();
    try {
        return work(dir);
    } finally {
        File.remove(dir);
    }
}

// kvmap's message, with the temporary file's name replaced by what it holds.
function kvmapMessage(result, tmx, what) {
    var text = result.err.trim().split(tmx).join(what);
    return text !== "" ? text : "kvmap failed with exit status " + result.code;
}

// kvmap's export writes its tileset image beside the temporary TMX; the map
// takes the same tiles from the installed image instead, so that it never
// names a file that is gone (in Tiled, and in what it exports).
function withInstalledTileset(map) {
    var read = map.tilesets[0];
    var tiles = new Tileset(read.name);
    tiles.setTileSize(read.tileWidth, read.tileHeight);
    tiles.image = TILESET_IMAGE;
    if (tiles.tileCount !== read.tileCount) {
        throw new Error("the tileset image " + TILESET_IMAGE + " is missing or damaged: " +
                        "install the format again with \"kvmap tiled-extension install\"");
    }
    for (var i = 0; i < read.tileCount; ++i) {
        var from = read.tiles[i];
        tiles.tiles[i].type = from.type;
        tiles.tiles[i].setProperty("kind", from.property("kind"));
    }
    map.replaceTileset(read, tiles);
    return map;
}

// The map through Tiled's TMX into kvmap import; the error's text, or
// nothing when the map was saved.
function save(map, fileName) {
    try {
        needInstalled();
        return withTempFolder(function (dir) {
            var tmx = dir + "/map.tmx";
            var error = tiled.mapFormat("tmx").write(map, tmx);
            if (error) {
                return error;
            }
            var r = run(KVMAP, ["import", tmx, "-o", fileName]);
            if (r.code !== 0) {
                // What import would read past (a layer of notes, say) stops
                // the save; kvmap's way round it is no Tiled user's.
                return kvmapMessage(r, tmx, "the map in Tiled")
                    .split("; --lenient imports what is read")
                    .join("; a map file cannot hold it: take it out of the map in Tiled to save");
            }
            return undefined;
        });
    } catch (e) {
        return e.message;
    }
}

tiled.registerMapFormat("kavrel", {
    name: "Kavrel map",
    extension: "XML",

    // Throwing is how a read shows its error in Tiled.
    read: function (fileName) {
        needInstalled();
        return withTempFolder(function (dir) {
            var tmx = dir + "/map.tmx";
            var r = run(KVMAP, ["export", fileName, "-o", tmx]);
            if (r.code !== 0) {
                throw new Error(kvmapMessage(r, tmx, "the map as a Tiled map"));
            }
            return withInstalledTileset(tiled.mapFormat("tmx").read(tmx));
        });
    },

    // A returned text is how a write shows its error; `tiled --export-map`
    // shows only that the export failed, so the console gets it too. kvmap
    // saves the map safely: a refused or failed save leaves the old file as
    // it was.
    write: function (map, fileName) {
        var error = save(map, fileName);
        if (error) {
            console.error(error);
        }
        return error;
    },
});
