// The TMX form of a map. Export writes what the map's file holds and nothing
// the file could not give back; import reads any orthogonal map Tiled writes
// (tile data as XML, CSV or base64, plain, zlib or gzip) and refuses what a
// map cannot hold instead of cutting it.
#include "interop/MapTmx.h"

#include "interop/StrictCp1250.h"
#include "interop/TiledMap.h"
#include "model/Excerpt.h"
#include "model/MapModel.h"
#include "platform/Cp1250.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kvmap {

namespace {

// Whether a property text is a map property: the size is the map's own.
bool IsMapProperty(const kv::PropertyText& p) {
    // Used on both ways: export writes width and height as attributes of the map instead of
    // properties, and import takes them from the header, so that a property cannot contradict the
    // size the tiles were read with.
    return p.member != &kv::MapFields::width && p.member != &kv::MapFields::height;
}

// Indexed by tile id, which is the kind less one: tile 2 is "sk", kind 3. The order must stay that
// of the kinds.
constexpr const char* TerrainNames[] = {"norm", "baz", "sk", "zed"};
constexpr const char* TilesetName = "kavrel-terrain";

// Tiled keeps flips and rotations in a global tile id's top bits; a terrain
// has no orientation, so they are dropped.
constexpr std::uint32_t GidFlags = 0xF0000000u;

// XML 1.0 cannot carry most control characters, not even as references, so
// they travel as their Unicode control pictures (U+2400 + the byte), which no
// Windows-1250 text holds otherwise; the editor's memo shows line breaks
// inside a line the same way. The tab is a character XML keeps.
constexpr char16_t ControlPictures = 0x2400;

// The control characters below U+0020 but for the tab, which AppendXml writes as a reference.
// Bytes() undoes the change on import.
bool TravelsAsPicture(char16_t c) {
    return c < 0x20 && c != '\t';
}

QString TmxText(std::string_view bytes) {
    QString text = kv::FromCp1250(bytes);
    // A carriage return, 0x0D, becomes U+240D. As line feeds inside a text change too, the line
    // breaks left in a description are those WriteMapTmx adds between its lines.
    for (QChar& c : text) {
        if (TravelsAsPicture(c.unicode())) {
            c = QChar(static_cast<char16_t>(ControlPictures + c.unicode()));
        }
    }
    return text;
}

std::string Cell(int x, int y) {
    return "column " + std::to_string(x) + ", row " + std::to_string(y);
}

// ---- export ----

// The TMX text handed on as UTF-8 in pieces of some 32 K characters.
class TmxOut {
public:
    // Keeps a reference to the sink, which must outlive this object. The reserve leaves room for
    // an append that runs past the flushing mark without growing the buffer each time.
    explicit TmxOut(const TextSink& sink) : sink_(sink) { text_.reserve(2 * Size); }

    template <class Text> TmxOut& operator+=(const Text& text) {
        text_ += text;
        if (text_.size() >= Size) {
            Flush();
        }
        return *this;
    }

    // The destructor does not call this, so the writer has to do so at the end, or the last piece
    // is lost. An empty buffer sends nothing.
    void Flush() {
        if (!text_.isEmpty()) {
            // Windows-1250 has no character beyond the BMP: no piece ends
            // inside a surrogate pair.
            const QByteArray utf8 = text_.toUtf8();
            sink_(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
            text_.clear();
        }
    }

private:
    static constexpr qsizetype Size = qsizetype{1} << 15;
    const TextSink& sink_;
    QString text_;
};

void AppendXml(TmxOut& out, const QString& text) {
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        // Attribute values lose literal white space to spaces.
        case '\t':
            out += QLatin1String("&#9;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        default:
            out += c;
        }
    }
}

// A map text, converted a piece at a time: it may be most of a map file.
void AppendXmlBytes(TmxOut& out, std::string_view bytes) {
    // Windows-1250 has one byte to a character, so a text may be cut at any byte without splitting
    // one. At most 64 KiB are held converted at a time.
    constexpr std::size_t Piece = std::size_t{1} << 16;
    for (std::size_t at = 0; at < bytes.size(); at += Piece) {
        AppendXml(out, TmxText(bytes.substr(at, Piece)));
    }
}

void OpenProperty(TmxOut& out, const char* indent, const char* name, const char* type) {
    out += QLatin1String(indent) + QLatin1String("<property name=\"") + QLatin1String(name) +
           QLatin1String("\"");
    if (type != nullptr) {
        out += QLatin1String(" type=\"") + QLatin1String(type) + QLatin1String("\"");
    }
    out += QLatin1String(" value=\"");
}

// Must follow each OpenProperty: between the two the output stands inside an attribute value,
// where just text from AppendXml may go.
void CloseProperty(TmxOut& out) {
    out += QLatin1String("\"/>\n");
}

void AppendProperty(TmxOut& out, const char* indent, const char* name, const char* type,
                    const QString& value) {
    OpenProperty(out, indent, name, type);
    AppendXml(out, value);
    CloseProperty(out);
}

void AppendTextProperty(TmxOut& out, const char* indent, const char* name, std::string_view text) {
    OpenProperty(out, indent, name, nullptr);
    AppendXmlBytes(out, text);
    CloseProperty(out);
}

// A size text as the number Tiled keeps, refused unless the number gives the
// text back.
int PlainSize(const std::string& text, const char* name) {
    // Compares against the written form of each allowed number rather than parsing, because a text
    // such as "07" or " 7" would parse but come back as "7".
    for (int n = 1; n <= kv::GridMax; ++n) {
        if (text == std::to_string(n)) {
            return n;
        }
    }
    // The text is cut short and escaped, since it may hold any bytes and be of any length.
    std::string shown;
    kv::AppendEscaped(shown, kv::Excerpt(text));
    throw MapTmxError(std::string("the map's ") + name + " \"" + shown +
                      "\" is not a whole number from 1 to 100 written plainly; a Tiled map's " +
                      name +
                      " is such a number, so the text could not come back (the JSON "
                      "form keeps it)");
}

} // namespace

// Refuses what the TMX form could not give back. The sizes come first: PlainSize proves them to
// lie within the grid, which the loops then index from 1.
void CheckTmxForm(const kv::MapFields& fields, const kv::Grid& grid) {
    const int height = PlainSize(fields.height, "height");
    const int width = PlainSize(fields.width, "width");
    for (int y = 1; y <= height; ++y) {
        for (int x = 1; x <= width; ++x) {
            const std::uint8_t kind = grid[x][y].kind;
            if (kind < kv::KindNorm || kind > kv::KindZed) {
                throw MapTmxError(Cell(x, y) + " is of kind " + std::to_string(kind) +
                                  "; a Tiled map holds the four terrains, kinds 1 to 4 (the "
                                  "JSON form keeps any kind)");
            }
        }
    }
}

void WriteMapTmx(const kv::MapFields& fields, const kv::Grid& grid, const TextSink& sink) {
    // Checked before the first byte goes out, so that a map that cannot be written leaves nothing
    // in the sink.
    CheckTmxForm(fields, grid);
    const int height = PlainSize(fields.height, "height");
    const int width = PlainSize(fields.width, "width");
    TmxOut out(sink);
    // Gathered ahead of the writing because the map's opening tag needs their number: with 3
    // armies the objects get the ids 1 to 3 and nextobjectid is 4.
    std::vector<std::pair<int, int>> armies;
    for (int y = 1; y <= height; ++y) {
        for (int x = 1; x <= width; ++x) {
            if (kv::ArmyWritten(grid[x][y])) {
                armies.emplace_back(x, y);
            }
        }
    }
    const QString w = QString::number(width);
    const QString h = QString::number(height);
    const QString side = QString::number(TileSide);
    out += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<map version=\"1.8\" orientation=\"orthogonal\" "
                         "renderorder=\"right-down\" width=\"") +
           w + QLatin1String("\" height=\"") + h + QLatin1String("\" tilewidth=\"") + side +
           QLatin1String("\" tileheight=\"") + side +
           QLatin1String("\" infinite=\"0\" backgroundcolor=\"#ffffff\" nextlayerid=\"3\" "
                         "nextobjectid=\"") +
           QString::number(armies.size() + 1) + QLatin1String("\">\n <properties>\n");
    for (const kv::PropertyText& f : kv::PropertyTexts) {
        if (IsMapProperty(f)) {
            AppendTextProperty(out, "  ", f.key, fields.*f.member);
        }
    }
    // Every line ends in a line break, so that no lines and one empty line
    // differ, as they do in the file.
    OpenProperty(out, "  ", "description", nullptr);
    for (std::string_view line : fields.description) {
        AppendXmlBytes(out, line);
        AppendXml(out, QStringLiteral("\n"));
    }
    // No lines give an empty value, one empty line gives a single line break, and "a" and "b" give
    // "a", break, "b", break. ForEachLine reads them back as 0, 1 and 2 lines.
    CloseProperty(out);
    out += QLatin1String(" </properties>\n <tileset firstgid=\"1\" name=\"") +
           QLatin1String(TilesetName) + QLatin1String("\" tilewidth=\"") + side +
           QLatin1String("\" tileheight=\"") + side +
           QLatin1String("\" tilecount=\"4\" columns=\"4\">\n  <image source=\"") +
           QLatin1String(TilesetImageName) + QLatin1String("\" width=\"") +
           QString::number(4 * TileSide) + QLatin1String("\" height=\"") + side +
           QLatin1String("\"/>\n");
    for (int id = 0; id < 4; ++id) {
        out += QLatin1String("  <tile id=\"") + QString::number(id) + QLatin1String("\" type=\"") +
               QLatin1String(TerrainNames[id]) + QLatin1String("\">\n   <properties>\n");
        AppendProperty(out, "    ", "kind", "int", QString::number(id + 1));
        out += QLatin1String("   </properties>\n  </tile>\n");
    }
    // The editor draws each cell one pixel right of and below Tiled's grid;
    // the layer's offset makes Tiled's picture the editor's.
    out += QLatin1String(" </tileset>\n <layer id=\"1\" name=\"terrain\" width=\"") + w +
           QLatin1String("\" height=\"") + h +
           QLatin1String("\" offsetx=\"1\" offsety=\"1\">\n  <data encoding=\"csv\">\n");
    for (int y = 1; y <= height; ++y) {
        for (int x = 1; x <= width; ++x) {
            // Global id = the tileset's first id (1) + tile (kind - 1).
            out += QChar(u'0' + grid[x][y].kind);
            // A comma follows every cell but the very last, line ends included: a 2 x 2 map reads
            // "1,2," and then "3,4".
            if (x < width || y < height) {
                out += QLatin1Char(',');
            }
        }
        out += QLatin1Char('\n');
    }
    out += QLatin1String("</data>\n </layer>\n <objectgroup id=\"2\" name=\"armies\">\n");
    int id = 0;
    // The armies follow the order they were gathered in, row by row from the top, so the same map
    // gives the same ids each time.
    for (const auto& [x, y] : armies) {
        const kv::MapCell& cell = grid[x][y];
        // An army stands in the middle of its cell. In column 3 that is two and a half sides from
        // the left; import divides by the side, rounds down to 2 and adds one, which is column 3
        // again.
        out += QLatin1String("  <object id=\"") + QString::number(++id) + QLatin1String("\" x=\"") +
               QString::number((x - 1) * TileSide + TileSide / 2) + QLatin1String("\" y=\"") +
               QString::number((y - 1) * TileSide + TileSide / 2) +
               QLatin1String("\">\n   <properties>\n");
        AppendProperty(out, "    ", "count", "int", QString::number(cell.unitCount));
        AppendTextProperty(out, "    ", "name", cell.unitName.view());
        out += QLatin1String("   </properties>\n   <point/>\n  </object>\n");
    }
    out += QLatin1String(" </objectgroup>\n</map>\n");
    // Sends what is left in the buffer, which for a small map is the whole text.
    out.Flush();
}

std::string MapToTmx(const kv::MapFields& fields, const kv::Grid& grid) {
    std::string text;
    WriteMapTmx(fields, grid, [&text](std::string_view piece) { text += piece; });
    return text;
}

// ---- import ----

namespace tiled {

// The one place where the import's refusals are thrown; it does not return, and callers count on
// that when they go on to use a value they have just checked.
void Refuse(const std::string& what) {
    throw MapTmxError(what);
}

namespace {

// A text from the document, escaped and cut short: a message names it and
// need not repeat a huge one.
std::string Unquoted(const QString& text) {
    const auto most = static_cast<qsizetype>(kv::MaxQuotedChars);
    std::string shown;
    // Cut before it is converted, so that a text of many megabytes costs no more than a short one.
    // One character past the limit is passed on to Excerpt.
    kv::AppendEscaped(shown, kv::Excerpt(kv::ToCp1250(text.left(most + 1))));
    return shown;
}

// Calls `line` with each line of a description property: a final line break
// ends the last line, as in the map's file, and a CR before a line break is
// part of that break (written the Windows way).
template <typename Line> void ForEachLine(QStringView text, Line line) {
    // An empty text has no lines at all, whereas a lone line break loses that break below and then
    // yields one empty line.
    if (text.isEmpty()) {
        return;
    }
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    std::size_t number = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n');
        QStringView one = end < 0 ? text : text.first(end);
        if (end >= 0 && one.endsWith(u'\r')) {
            one.chop(1);
        }
        // Lines are numbered from 1, for messages. `one` is a view into the caller's text and is
        // valid only while that text lives.
        line(++number, one);
        if (end < 0) {
            return;
        }
        text = text.sliced(end + 1);
    }
}

// The bytes of a text that came through Tiled: control pictures back to
// their bytes, every other character to its Windows-1250 byte.
std::string Bytes(QString text, const std::string& where) {
    const auto picture = [](QChar c) {
        return c.unicode() >= ControlPictures && c.unicode() < ControlPictures + 0x20;
    };
    // Changed only when it must be: a text may be tens of MiB.
    if (std::any_of(text.cbegin(), text.cend(), picture)) {
        for (QChar& c : text) {
            if (picture(c)) {
                c = QChar(static_cast<char16_t>(c.unicode() - ControlPictures));
            }
        }
    }
    Cp1250Bytes bytes = StrictCp1250(text);
    // A character without a Windows-1250 byte refuses the whole import, naming the place in
    // `where`, rather than being replaced.
    if (!bytes.problem.empty()) {
        Refuse(where + ": " + bytes.problem);
    }
    return std::move(bytes.bytes);
}

// The file name at the end of a path as Tiled writes it, "/" or "\" between.
QString FileName(const QString& path) {
    // Either lastIndexOf gives -1 when its slash is missing, so a path with neither starts at 0
    // and comes back whole.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

bool EndsWithNoCase(const QString& text, const char* end) {
    return text.endsWith(QLatin1String(end), Qt::CaseInsensitive);
}

std::string Objects(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " object" : " objects");
}

} // namespace

std::string Shown(const QString& text) {
    return "\"" + Unquoted(text) + "\"";
}

// Takes digits with an optional minus in front and white space around, and nothing else: "+5",
// "5.0" and an empty text give no value. The result lies from `lo` to `hi`.
std::optional<std::int64_t> Whole(QStringView text, std::int64_t lo, std::int64_t hi) {
    const QStringView t = text.trimmed();
    // Twelve characters are more than any 32-bit number needs and few enough that n cannot
    // overflow 64 bits below.
    if (t.isEmpty() || t.size() > 12) {
        return std::nullopt;
    }
    std::int64_t n = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // A minus alone is not passed over here and fails the digit test that follows.
        if (i == 0 && t[i] == u'-' && t.size() > 1) {
            continue;
        }
        if (t[i] < u'0' || t[i] > u'9') {
            return std::nullopt;
        }
        n = n * 10 + (t[i].unicode() - u'0');
    }
    if (t[0] == u'-') {
        n = -n;
    }
    if (n < lo || n > hi) {
        return std::nullopt;
    }
    return n;
}

bool IsWanted(Wanted wanted, const QString& name) {
    // Names must match exactly, upper and lower case included, so a property "Kind" is not "kind".
    return std::any_of(wanted.begin(), wanted.end(),
                       [&name](const char* w) { return name == QLatin1String(w); });
}

// The least the map's file would take with these properties (one byte a
// character, CR LF after each description line); refused when that is more
// than any map file may be, before the texts are converted.
void CheckFileSize(const Properties& properties, const Fail& fail) {
    // For a description "ab", break, "cd" this counts 2 + 2 and 2 + 2, 8 bytes. A text of nothing
    // but line breaks takes two bytes in the file for each one, which the plain length would miss.
    std::size_t bytes = 0;
    for (const auto& [name, value] : properties) {
        if (name == QLatin1String("description")) {
            ForEachLine(value, [&bytes](std::size_t, QStringView line) {
                bytes += static_cast<std::size_t>(line.size()) + 2;
            });
        } else {
            bytes += static_cast<std::size_t>(value.size());
        }
    }
    if (bytes > kv::MaxMapFileBytes) {
        fail("the map's properties alone would make a map file of " + std::to_string(bytes) +
             " bytes or more; a map file holds at most " + std::to_string(kv::MaxMapFileBytes));
    }
}

std::shared_ptr<const TilesetTiles> ExternalTilesets::Read(const QString& source,
                                                           const Fail& fail) {
    // Known by the source text as the map writes it, so each such name is read and parsed once
    // however many tilesets use it. The parsed tiles are shared and handed out as const.
    if (const auto known = read_.find(source); known != read_.end()) {
        return known->second;
    }
    std::string bytes;
    // Only the reading stands in the try. Faults in the file's contents are raised below and
    // already name the tileset.
    try {
        bytes = readBeside_(source.toStdString());
    } catch (const kv::KvError& e) {
        fail("the tileset " + Shown(source) + " cannot be read: " + e.what());
    }
    auto tiles = std::make_shared<TilesetTiles>();
    // The name says the form, as it does to Tiled.
    if (EndsWithNoCase(source, ".tsj") || EndsWithNoCase(source, ".json")) {
        ReadTsj(bytes, source, *tiles);
    } else {
        ReadTsx(bytes, source, *tiles);
    }
    read_.emplace(source, tiles);
    return tiles;
}

std::string Inflate(const std::string& data, const QString& compression, std::size_t expected,
                    const Fail& fail) {
    // Uncompressed data is returned as it is, with no look at its length; GidsOf and the callers'
    // count settle that.
    if (compression.isEmpty()) {
        return data;
    }
    int windowBits = 0;
    if (compression == QLatin1String("zlib")) {
        windowBits = 15;
    } else if (compression == QLatin1String("gzip")) {
        // Adding 16 to the window bits makes zlib expect a gzip header; with 15 alone it expects a
        // zlib one.
        windowBits = 15 + 16;
    } else {
        fail("the tile data's compression " + Shown(compression) +
             " is not read; save the map with zlib, gzip or no compression");
    }
    // One byte more than expected, so that longer data can be told from data that fits. A layer of
    // 10 tiles expects 40 bytes and gets 41: a right one ends with a byte to spare, a longer one
    // fills the buffer. No output grows beyond this, whatever the data would unfold to.
    std::string out(expected + 1, '\0');
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) {
        fail("zlib could not start");
    }
    // zlib declares its input pointer without const, but inflate does not write to the input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH one call must do the whole job; anything but Z_STREAM_END means that the
    // output did not fit or the input is faulty.
    const int result = inflate(&z, Z_FINISH);
    const std::size_t produced = out.size() - z.avail_out;
    // Released before any of the checks below, because `fail` throws and would leave zlib's state
    // behind.
    inflateEnd(&z);
    if (result != Z_STREAM_END) {
        if (produced == out.size()) {
            fail("the tile data holds more than the layer's " + std::to_string(expected / 4) +
                 " tiles");
        }
        fail("the " + compression.toStdString() + " tile data is damaged or cut short");
    }
    // May be shorter than expected, when the stream ends properly but holds fewer tiles; the
    // callers compare the number of ids with the layer's.
    out.resize(produced);
    return out;
}

std::vector<std::uint32_t> GidsOf(const std::string& raw, const Fail& fail) {
    // The loop below reads four bytes at a time and would run past the end of a text of any other
    // length.
    if (raw.size() % 4 != 0) {
        fail("the tile data is " + std::to_string(raw.size()) +
             " bytes, not whole 4-byte tile ids");
    }
    std::vector<std::uint32_t> gids;
    gids.reserve(raw.size() / 4);
    for (std::size_t i = 0; i < raw.size(); i += 4) {
        const auto byte = [&raw, i](std::size_t k) {
            // Through unsigned char first: where char is signed, a byte such as 0x80 would
            // otherwise widen to a number with its upper bits set and spoil the id.
            return static_cast<std::uint32_t>(static_cast<unsigned char>(raw[i + k]));
        };
        // The lowest byte comes first, whatever the machine's own order: 03 00 00 80 gives
        // 0x80000003.
        gids.push_back(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    }
    return gids;
}

// Files the layer being read among those to be reported on. A layer named "armies" never sets
// `open_`, so it is not listed. Past MaxLines layers are only counted, which keeps a file of very
// many layers from filling the memory.
void ObjectLayers::Close() {
    if (!open_) {
        return;
    }
    open_ = false;
    if (others_.size() < ImportWarnings::MaxLines) {
        others_.push_back(current_);
    } else {
        ++othersMore_;
    }
}

void ObjectLayers::Begin(const QString& name) {
    // The layer before this one is filed first, as `current_` is about to be overwritten. Layers
    // are read one after another, so a single `current_` is enough.
    Close();
    inNamed_ = name.compare(QLatin1String("armies"), Qt::CaseInsensitive) == 0;
    if (inNamed_) {
        // Stays set for the rest of the map. Several layers may bear the name, in upper or lower
        // case, and their armies are all gathered in `armies_`.
        named_ = true;
        // The fallback is no longer needed.
        candidate_.reset();
        candidateArmies_ = {};
        return;
    }
    open_ = true;
    // The number tells layers apart where names cannot, since two layers may share one. The name
    // is cut, as it is kept for a message alone.
    current_ = Layer{name.left(static_cast<qsizetype>(kv::MaxQuotedChars) + 1), ++layers_, 0, 0};
}

// Sorts an object by the layer it stands in. In a layer named "armies" it must be an army;
// elsewhere it is counted, and kept only while its layer is the single one with points, in case no
// named layer turns up.
void ObjectLayers::Object(Army army, const std::string& unlike, const Fail& fail) {
    if (inNamed_) {
        if (!unlike.empty()) {
            fail(unlike);
        }
        // More armies than cells cannot all stand; stop before holding them all.
        if (armies_.size() == cells_) {
            fail("more armies than the map has cells");
        }
        armies_.push_back(std::move(army));
        return;
    }
    ++current_.objects;
    if (!unlike.empty()) {
        // Kept for later instead of refused now: a layer named "armies", or a second layer with
        // points, may still follow and make this layer irrelevant. Finish() raises it if the layer
        // is really used.
        if (candidate_ == current_.number && candidateUnlike_.empty()) {
            candidateUnlike_ = unlike;
        }
        return;
    }
    // The order of the tests matters, as the counters change inside them. `pointLayers_` grows at
    // a layer's first point alone: two points in one layer leave it at 1 and the layer stays the
    // candidate, while the first point of another layer makes it 2 and drops the candidate for
    // good.
    if (++current_.points == 1 && ++pointLayers_ == 1 && !named_) {
        candidate_ = current_.number;
        candidateName_ = current_.name;
    } else if (pointLayers_ > 1) {
        candidate_.reset();
        candidateArmies_ = {};
    }
    // Once the candidate is dropped this is false for any layer, so further points are counted but
    // no longer held.
    if (candidate_ == current_.number) {
        if (candidateArmies_.size() == cells_) {
            fail("more armies than the map has cells, in the only layer of point objects");
        }
        candidateArmies_.push_back(std::move(army));
    }
}

// For layers that are not object layers. The message is kept, not added to the warnings at once,
// so that Finish() can put it after those on the object layers.
void ObjectLayers::Ignored(const std::string& what) {
    if (ignored_.size() < ImportWarnings::MaxLines) {
        ignored_.push_back(what);
    } else {
        ++ignoredMore_;
    }
}

// To be called once, after the last layer: it moves the armies out and only now can tell whether
// the fallback applies. The result is the named layers' armies, or else the sole point layer's, or
// else none.
std::vector<Army> ObjectLayers::Finish(ImportWarnings& warnings) {
    Close();
    std::vector<Army> armies = std::move(armies_);
    std::size_t used = 0; // the layer's number; 0 for none
    if (!named_ && candidate_) {
        used = *candidate_;
        // The layer is now known to be the source of the armies, so an object in it that is no
        // army is refused just as it would be in a layer named "armies". The message adds why this
        // layer was read.
        if (!candidateUnlike_.empty()) {
            Refuse(candidateUnlike_ +
                   " (no layer is named \"armies\", so the armies are read from " +
                   Shown(candidateName_) + ", the one layer of point objects)");
        }
        armies = std::move(candidateArmies_);
        warnings.Add("no object layer is named \"armies\"; the armies are read from " +
                     Shown(candidateName_) + ", the one layer of point objects");
    }
    for (const Layer& layer : others_) {
        if (layer.number == used) {
            continue;
        }
        std::string why;
        // Says why no fallback was taken, for the layers it could have been: several of them held
        // points, and choosing one would be a guess.
        if (!named_ && pointLayers_ > 1 && layer.points > 0) {
            why = " (no layer is named \"armies\", and " + std::to_string(pointLayers_) +
                  " layers hold point objects)";
        }
        warnings.Add("the object layer " + Shown(layer.name) + " is ignored" +
                     (layer.objects == 0 ? std::string(" (it is empty)")
                                         : ", and its " + Objects(layer.objects) + " with it") +
                     why);
    }
    // Layers past the lines kept are counted, the one used aside.
    const bool usedKept = std::any_of(others_.begin(), others_.end(),
                                      [used](const Layer& l) { return l.number == used; });
    // A layer left out of the kept list was counted instead. If the one used is among those, it is
    // taken off again: 3 counted, one of them used, adds 2. It was counted before, so this cannot
    // fall below zero.
    warnings.more += othersMore_ - (used != 0 && !usedKept ? 1 : 0);
    for (std::string& what : ignored_) {
        warnings.Add(std::move(what));
    }
    warnings.more += ignoredMore_;
    // Looks at the armies that are used, so properties on objects in ignored layers give no
    // warnings of their own.
    for (const Army& army : armies) {
        if (army.ignored > 0) {
            warnings.Add("the army object " + std::to_string(army.objectId) + "'s property " +
                         Shown(army.firstIgnored) + " is ignored" +
                         (army.ignored > 1 ? ", and " + std::to_string(army.ignored - 1) + " more"
                                           : std::string()) +
                         "; an army has name and count");
        }
    }
    return armies;
}

// The checks common to both forms, in an order that names the most basic fault first. A size of 0
// means that the map gave none, as both readers take numbers from 1 up. Everything after this may
// count on a width and height from 1 to GridMax and on tile sizes that are not zero.
void CheckHeader(const TiledMap& map, const Fail& fail) {
    if (map.orientation != QLatin1String("orthogonal")) {
        fail("the map is " + Shown(map.orientation) +
             "; a Kavrel map is a grid of squares, an orthogonal map");
    }
    if (map.infinite) {
        fail("the map is infinite; give it a fixed size of at most 100 x 100 tiles");
    }
    if (map.width == 0 || map.height == 0) {
        fail("the map gives no width or height");
    }
    if (map.width > kv::GridMax || map.height > kv::GridMax) {
        fail("the map is " + std::to_string(map.width) + " x " + std::to_string(map.height) +
             " tiles; a Kavrel map has at most 100 x 100, and import cuts nothing off");
    }
    // ApplyTiledMap divides by these to find an army's cell.
    if (map.tileWidth == 0 || map.tileHeight == 0) {
        fail("the map gives no tile width or height");
    }
}

} // namespace tiled

namespace {

using namespace tiled;

// No text a map file holds can be longer than the file; one that is is refused
// as soon as it grows past this, before the rest of it is held.
constexpr qsizetype MaxTextChars = static_cast<qsizetype>(kv::MaxMapFileBytes);

// The terrain as read from one <layer>; the ids are row by row and still carry their flip bits.
struct TileLayer {
    QString name;
    std::vector<std::uint32_t> gids;
};

// Entities neither XML nor the document declares: the reader would drop them
// from element text without a word, so each is noted and the document refused.
class UndeclaredEntities : public QXmlStreamEntityResolver {
public:
    QString resolveUndeclaredEntity(const QString& name) override {
        // The first name alone is kept, for the message; TmxReader::Check() looks at `seen` after
        // each step and refuses the document.
        if (!seen) {
            seen = true;
            first = name.left(static_cast<qsizetype>(kv::MaxQuotedChars) + 1);
        }
        return QStringLiteral("");
    }

    bool seen = false;
    QString first;
};

// Walks the document forward once. A reading method starts on an element's opening tag and leaves
// at its closing tag, and takes the attributes it needs before moving, because they belong to the
// tag the reader stands on. Faults are named by line through Fail().
class TmxReader {
public:
    // `bytes` must outlive the reader: it reads them in place.
    TmxReader(std::string_view bytes, std::string document)
        : xml_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))),
          document_(std::move(document)) {
        xml_.setEntityResolver(&entities_);
    }
    // `xml_` holds a pointer to this object's own `entities_`, and the functions Failing() gives
    // out point to the object itself; a copy would leave them pointing at the original.
    TmxReader(const TmxReader&) = delete;
    TmxReader& operator=(const TmxReader&) = delete;

    [[noreturn]] void Fail(const std::string& what) {
        // The line is where the reader stands now, which may be somewhat past the fault when an
        // element has been read to its end.
        Refuse(document_ + " line " + std::to_string(xml_.lineNumber()) + ": " + what);
    }

    // For the helpers shared with the JSON form. It points to this reader, so it must not be kept
    // beyond it; the line is taken when the fault is raised.
    tiled::Fail Failing() {
        return [this](const std::string& what) { Fail(what); };
    }

    // Moves to the document's root element, which must be `name`.
    void Root(const char* name) {
        if (!FindRoot(false)) {
            Check();
            Fail(std::string("no <") + name + "> element");
        }
        if (!Is(name)) {
            Fail("the document is a <" + Unquoted(xml_.name().toString()) + ">, not a <" + name +
                 ">");
        }
        Check();
    }

    // Moves to the root element, which must be `name`, saying nothing of a
    // document that is not one: its words are no business of a message.
    bool QuietRoot(const char* name) {
        return FindRoot(true) && Is(name) && !xml_.hasError() && !entities_.seen;
    }

    // The next child element of the current one; false at its end.
    bool Child() {
        // Gives the next opening tag at this level, or false at the parent's closing tag. The
        // child must then be read to its end or skipped, else the next call would step into the
        // child's own children.
        const bool found = xml_.readNextStartElement();
        Check();
        return found;
    }

    void Skip() {
        xml_.skipCurrentElement();
        Check();
    }

    bool Is(const char* name) const { return xml_.name() == QLatin1String(name); }

    QString Attr(const char* name) const {
        return xml_.attributes().value(QLatin1String(name)).toString();
    }

    bool Has(const char* name) const { return xml_.attributes().hasAttribute(QLatin1String(name)); }

    std::int64_t Number(const char* name, std::int64_t lo, std::int64_t hi, std::int64_t absent) {
        // A missing attribute gives `absent` without the range check, whereas one that is there
        // but wrong is refused and does not fall back to it.
        if (!Has(name)) {
            return absent;
        }
        const auto n = Whole(Attr(name), lo, hi);
        if (!n) {
            Fail(std::string(name) + "=" + Shown(Attr(name)) + " is no whole number from " +
                 std::to_string(lo) + " to " + std::to_string(hi));
        }
        return *n;
    }

    double Real(const char* name) {
        if (!Has(name)) {
            return 0;
        }
        bool ok = false;
        const double d = Attr(name).toDouble(&ok);
        if (!ok || !std::isfinite(d)) {
            Fail(std::string(name) + "=" + Shown(Attr(name)) + " is no number");
        }
        return d;
    }

    // The text inside the current element, which holds no elements. Read
    // piece by piece, so that a text no map can hold is refused before all
    // of it is.
    QString Text(const std::string& what) {
        QString text;
        for (;;) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            Check();
            switch (token) {
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference:
                // Asked before the piece is added, so the text held never passes the limit.
                if (text.size() + xml_.text().size() > MaxTextChars) {
                    Fail(what + " holds more than " + std::to_string(MaxTextChars) +
                         " characters, more than a whole map file");
                }
                text += xml_.text();
                break;
            case QXmlStreamReader::StartElement:
                // Fail() does not return, so this case does not run on into the next.
                Fail("not a well-formed XML document: Expected character data.");
            case QXmlStreamReader::EndElement:
                // The reader now stands at the element's closing tag, so the caller must not skip
                // the element as well.
                return text;
            default:
                break; // comments and processing instructions
            }
        }
    }

    // <properties> as name -> value for the `wanted` names alone; a
    // multi-line value is the element's text. Each other one is handed to
    // `other`, when given, by its name.
    Properties ReadProperties(Wanted wanted,
                              const std::function<void(const QString&)>& other = nullptr) {
        Properties properties;
        while (Child()) {
            if (!Is("property")) {
                Skip();
                continue;
            }
            const QString name = Attr("name");
            // A class property has members instead of a text, so it is passed over even under a
            // wanted name, as in the JSON form.
            if (Attr("type") == QLatin1String("class") || !IsWanted(wanted, name)) {
                if (other) {
                    other(name);
                }
                Skip();
            } else if (Has("value")) {
                // Skip() comes after the value is taken: moving on would lose the attribute. In
                // the branch below, Text() moves to the end by itself.
                properties[name] = Attr("value");
                Skip();
            } else {
                properties[name] = Text("the property " + Shown(name));
            }
        }
        return properties;
    }

    void ReadTileset(TilesetTiles& tileset) {
        // ReadTsx has set the name already; for a tileset inside the map it is taken here. The tag
        // must still be the current one, so this comes before the loop.
        if (tileset.name.isEmpty()) {
            tileset.name = Attr("name");
        }
        while (Child()) {
            if (Is("image")) {
                tileset.imageSource = Attr("source");
                Skip();
            } else if (Is("tile")) {
                // The -1 marks a missing id, which cannot be mistaken for a real one, as those
                // start at 0.
                const int id = static_cast<int>(Number("id", 0, 0x0FFFFFFF, -1));
                if (id < 0) {
                    Fail("a <tile> without an id");
                }
                while (Child()) {
                    if (Is("properties")) {
                        const Properties p = ReadProperties({"kind"});
                        if (const auto kind = p.find(QStringLiteral("kind")); kind != p.end()) {
                            tileset.kinds[id] = kind->second;
                        }
                    } else {
                        Skip();
                    }
                }
            } else {
                Skip();
            }
        }
    }

    std::vector<std::uint32_t> ReadData(int width, int height) {
        // Both are read before the content, since Text() and Child() move off the <data> tag and
        // its attributes.
        const QString encoding = Attr("encoding");
        const QString compression = Attr("compression");
        const std::size_t count =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        std::vector<std::uint32_t> gids;
        gids.reserve(count);
        if (encoding.isEmpty()) {
            while (Child()) {
                if (Is("chunk")) {
                    Fail("the tile data comes in chunks, as in an infinite map");
                }
                if (Is("tile")) {
                    // Tested before the id is added, so a file with far too many tiles is refused
                    // at the first one over.
                    if (gids.size() == count) {
                        Fail("more than " + std::to_string(count) + " tiles");
                    }
                    // A <tile> without a gid is an empty cell, id 0; Kinds refuses it later,
                    // naming the column and row.
                    gids.push_back(static_cast<std::uint32_t>(Number("gid", 0, 0xFFFFFFFF, 0)));
                }
                Skip();
            }
        } else if (encoding == QLatin1String("csv")) {
            // Held by name because the views in the loop below point into it.
            const QString text = Text("the tile data");
            QStringView rest(text);
            for (bool last = false; !last;) {
                const qsizetype comma = rest.indexOf(u',');
                last = comma < 0;
                const QStringView item = last ? rest : rest.first(comma);
                rest = last ? QStringView() : rest.sliced(comma + 1);
                // With 4 tiles "1,2,3,4," ends in an empty item, which is let go. After just 3 ids
                // the same empty item falls through and is refused as no tile id.
                if (last && gids.size() == count && item.trimmed().isEmpty()) {
                    break; // after a trailing comma
                }
                // Whole() trims white space, which takes care of the line breaks after each row.
                const auto gid = Whole(item, 0, 0xFFFFFFFF);
                if (!gid) {
                    Fail("the CSV tile data holds " + Shown(item.trimmed().toString()) +
                         ", which is no tile id");
                }
                if (gids.size() == count) {
                    Fail("more than " + std::to_string(count) + " tiles");
                }
                gids.push_back(static_cast<std::uint32_t>(*gid));
            }
        } else if (encoding == QLatin1String("base64")) {
            const auto decoded =
                QByteArray::fromBase64Encoding(Text("the tile data").trimmed().toLatin1(),
                                               QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                Fail("the base64 tile data is not valid base64");
            }
            gids = GidsOf(Inflate(decoded.decoded.toStdString(), compression, count * 4, Failing()),
                          Failing());
        } else {
            Fail("the tile data's encoding " + Shown(encoding) +
                 " is not one Tiled writes (csv, base64, or none for XML)");
        }
        // Guards all three encodings against too few tiles, and base64 also against too many when
        // the data is not compressed.
        if (gids.size() != count) {
            Fail("the layer is " + std::to_string(width) + " x " + std::to_string(height) +
                 " tiles, but its data holds " + std::to_string(gids.size()));
        }
        return gids;
    }

    void ReadLayer(std::optional<TileLayer>& terrain, int mapWidth, int mapHeight) {
        TileLayer layer;
        layer.name = Attr("name");
        // A second layer is refused as it starts: a map has one, and a file
        // of half a million layers must not be held to be counted.
        if (terrain) {
            Fail("the map has a second tile layer, " + Shown(layer.name) +
                 "; a Kavrel map has one layer of terrain, so merge them first");
        }
        // A layer without a size of its own takes the map's. The limit of 2 to the 30th keeps the
        // casts to int from overflowing.
        const int width = static_cast<int>(Number("width", 0, 1 << 30, mapWidth));
        const int height = static_cast<int>(Number("height", 0, 1 << 30, mapHeight));
        if (width != mapWidth || height != mapHeight) {
            Fail("the tile layer " + Shown(layer.name) + " is " + std::to_string(width) + " x " +
                 std::to_string(height) + " tiles, the map " + std::to_string(mapWidth) + " x " +
                 std::to_string(mapHeight));
        }
        bool data = false;
        while (Child()) {
            // The first <data> counts; another one would be skipped like any other child.
            if (Is("data") && !data) {
                layer.gids = ReadData(width, height);
                data = true;
            } else {
                Skip();
            }
        }
        if (!data) {
            Fail("the tile layer " + Shown(layer.name) + " has no data");
        }
        // Set when the layer is complete; from then on it also marks that the map's one tile layer
        // has been read.
        terrain = std::move(layer);
    }

    void ReadObjects(ObjectLayers& layers, double offsetX, double offsetY) {
        const QString layer = Attr("name");
        layers.Begin(layer);
        while (Child()) {
            if (!Is("object")) {
                Skip();
                continue;
            }
            Army army;
            army.objectId = static_cast<int>(Number("id", 0, 0x7FFFFFFF, 0));
            // Bounded because the name may serve as the army's species and is held until the whole
            // map is read.
            army.objectName = Attr("name").left(static_cast<qsizetype>(MaxTextChars));
            const std::string which =
                "object " + std::to_string(army.objectId) + " in " + Shown(layer);
            std::string unlike;
            if (Has("template")) {
                unlike = which + " comes from a template, which is not read; detach it";
            }
            // Read before the children, while the reader still stands on the <object> tag. The
            // offsets of the layer and its groups are added here, once, so the position is in the
            // map's own pixels.
            army.x = Real("x") + offsetX;
            army.y = Real("y") + offsetY;
            bool point = false;
            while (Child()) {
                if (Is("properties")) {
                    army.properties = ReadProperties(ArmyPropertyNames, [&army](const QString& n) {
                        if (army.ignored++ == 0) {
                            army.firstIgnored =
                                n.left(static_cast<qsizetype>(kv::MaxQuotedChars) + 1);
                        }
                    });
                } else {
                    point = point || Is("point");
                    Skip();
                }
            }
            // Judged after all the children, because <point/> may follow the properties. A
            // template is the fault named first when both apply.
            if (!point && unlike.empty()) {
                unlike = which + " is not a point; an army is a point object";
            }
            layers.Object(std::move(army), unlike, Failing());
        }
    }

    // The layers of the map or of a group, with the group's offset.
    void ReadLayers(std::optional<TileLayer>& terrain, ObjectLayers& objects,
                    std::vector<Tileset>& tilesets, ExternalTilesets& external,
                    Properties* mapProperties, ImportWarnings& warnings, int width, int height,
                    double offsetX, double offsetY) {
        while (Child()) {
            if (Is("layer")) {
                ReadLayer(terrain, width, height);
            } else if (Is("objectgroup")) {
                const double x = offsetX + Real("offsetx");
                const double y = offsetY + Real("offsety");
                ReadObjects(objects, x, y);
            } else if (Is("group")) {
                // The group's attributes have to be taken before its layers are read, which moves
                // the reader on.
                const double x = offsetX + Real("offsetx");
                const double y = offsetY + Real("offsety");
                // Counts the groups open around this point: the hundredth is read and the one
                // inside it refused. On a refusal the count is not put back, as the reader is then
                // given up.
                if (++depth_ > MaxGroupDepth) {
                    Fail("groups of layers nested more than " + std::to_string(MaxGroupDepth) +
                         " deep");
                }
                // The null pointer marks that this is no longer the map itself: a group's
                // <properties> are its own and are skipped, as is a <tileset> there.
                ReadLayers(terrain, objects, tilesets, external, nullptr, warnings, width, height,
                           x, y);
                --depth_;
            } else if (Is("imagelayer")) {
                objects.Ignored("the image layer " + Shown(Attr("name")) + " is ignored");
                Skip();
            } else if (mapProperties != nullptr && Is("properties")) {
                *mapProperties = ReadProperties(MapPropertyNames, [&warnings](const QString& n) {
                    warnings.Add("the map property " + Shown(n) +
                                 " is ignored; a map has name, speed, limit, author, min, max "
                                 "and description");
                });
                // Done as soon as the properties are read, while a message can still name the
                // line.
                CheckFileSize(*mapProperties, Failing());
            } else if (mapProperties != nullptr && Is("tileset")) {
                Tileset tileset;
                tileset.firstGid = static_cast<std::uint32_t>(Number("firstgid", 1, 0x0FFFFFFF, 1));
                if (Has("source")) {
                    // Copied before Skip(), which leaves the tag. The element is finished first,
                    // and then the other file is read by a reader of its own.
                    const QString source = Attr("source");
                    Skip();
                    tileset.tiles = external.Read(source, Failing());
                } else {
                    auto tiles = std::make_shared<TilesetTiles>();
                    ReadTileset(*tiles);
                    tileset.tiles = std::move(tiles);
                }
                tilesets.push_back(std::move(tileset));
            } else {
                Skip();
            }
        }
    }

private:
    void Check() {
        // Runs after each move of the reader. Entities come first: the reader replaces an
        // undeclared one without setting an error of its own.
        if (entities_.seen) {
            Fail("not a well-formed XML document: Entity " + Shown(entities_.first) +
                 " not declared.");
        }
        if (xml_.hasError()) {
            Fail("not a well-formed XML document: " +
                 kv::ExcerptUtf8(xml_.errorString().toStdString(), 2 * kv::MaxQuotedChars));
        }
    }
    // Moves to the root element. Quiet, it says false to any fault before it;
    // else it refuses the fault by name.
    bool FindRoot(bool quiet) {
        while (!xml_.atEnd()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            // Has to come before Check(), which would throw with a message about the file's
            // contents.
            if (quiet && (xml_.hasError() || entities_.seen)) {
                return false;
            }
            Check();
            // The declarations are tested when the DTD has been read, before the root element and
            // therefore before any text that could use them.
            if (token == QXmlStreamReader::DTD && !EntitiesKeepTheirSize()) {
                if (quiet) {
                    return false;
                }
                Fail("an entity declared here stands for a text longer than its own name; a map "
                     "is read as it is written, so write the text out");
            }
            if (token == QXmlStreamReader::StartElement) {
                return true;
            }
        }
        return false;
    }

    // Whether no declared entity grows when it is replaced. A few bytes that
    // stand for a long text would otherwise make a small file an endless one
    // (each reference is replaced in full before any text reaches the reader).
    bool EntitiesKeepTheirSize() const {
        const QXmlStreamEntityDeclarations declared = xml_.entityDeclarations();
        return std::all_of(declared.begin(), declared.end(),
                           [](const QXmlStreamEntityDeclaration& e) {
                               // A reference is the name with "&" and ";" around it, hence the 2:
                               // an entity "abc" may stand for up to 5 characters, the length of
                               // "&abc;".
                               return e.value().size() <= e.name().size() + 2;
                           });
    }

    // Groups are read recursively: a bound keeps a hostile file off the stack's end.
    static constexpr int MaxGroupDepth = 100;

    // Declared before `xml_`, which points to it, so that it is destroyed after it.
    UndeclaredEntities entities_;
    QXmlStreamReader xml_;
    std::string document_;
    int depth_ = 0;
};

// Turns tile ids into kinds of terrain. Owns the tilesets, sorted by their first id as Look()
// needs them, and remembers the answers.
class Kinds {
public:
    explicit Kinds(std::vector<Tileset> tilesets) : tilesets_(std::move(tilesets)) {
        std::sort(tilesets_.begin(), tilesets_.end(),
                  [](const Tileset& a, const Tileset& b) { return a.firstGid < b.firstGid; });
    }

    // Looked up once per distinct tile: a map uses a handful.
    std::uint8_t Of(std::uint32_t gid, int x, int y) {
        // The flip bits go first, so a tile and its turned copies share one entry: 0x80000003 is
        // looked up as 3.
        const std::uint32_t id = gid & ~GidFlags;
        if (const auto known = known_.find(id); known != known_.end()) {
            return known->second;
        }
        return known_[id] = Look(id, x, y);
    }

private:
    std::uint8_t Look(std::uint32_t id, int x, int y) const {
        if (id == 0) {
            Refuse(Cell(x, y) + " has no tile; every cell of a map has a terrain");
        }
        const Tileset* set = nullptr;
        for (const Tileset& t : tilesets_) {
            // The tilesets are in rising order, so the last one that fits owns the id: with first
            // ids 1 and 5, id 6 is tile 1 of the second tileset. Where a tileset ends is not
            // tested here; a tile beyond its end has no kind and is refused further down.
            if (t.firstGid <= id) {
                set = &t;
            }
        }
        if (set == nullptr) {
            Refuse(Cell(x, y) + " holds tile " + std::to_string(id) + ", which no tileset has");
        }
        const int tile = static_cast<int>(id - set->firstGid);
        const TilesetTiles& tiles = *set->tiles;
        const auto which = [&] {
            return "tile " + std::to_string(tile) + " of the tileset " + Shown(tiles.name) +
                   " (at " + Cell(x, y) + ")";
        };
        // A kind given on the tile wins over the picture's, so a tileset may use the same image
        // and assign its tiles otherwise.
        if (const auto kind = tiles.kinds.find(tile); kind != tiles.kinds.end()) {
            const auto n = Whole(kind->second, kv::KindNorm, kv::KindZed);
            if (!n) {
                Refuse(which() + " has the kind " + Shown(kind->second) +
                       "; the kinds are 1 norm, 2 baz, 3 sk and 4 zed");
            }
            return static_cast<std::uint8_t>(*n);
        }
        // Without a kind, the first four tiles of the picture export names are taken in its order:
        // tile 0 is kind 1, tile 3 is kind 4. Only the file name counts, so the image may lie in
        // any folder.
        if (tile < 4 && FileName(tiles.imageSource) == QLatin1String(TilesetImageName)) {
            return static_cast<std::uint8_t>(tile + 1);
        }
        Refuse(which() + " has no \"kind\" property (1 norm, 2 baz, 3 sk, 4 zed)");
    }

    std::vector<Tileset> tilesets_;
    std::map<std::uint32_t, std::uint8_t> known_;
};

} // namespace

namespace tiled {

void ReadTsx(const std::string& bytes, const QString& source, TilesetTiles& tiles) {
    TmxReader tsx(bytes, "the tileset " + Shown(source) + ",");
    // The map may name any file; one that is no tileset is not quoted.
    if (!tsx.QuietRoot("tileset")) {
        Refuse("the tileset " + Shown(source) +
               " is no Tiled tileset (a .tsx file, an XML document of one <tileset>)");
    }
    // Read once the root is known to be a <tileset>; ReadTileset then keeps the name and goes on
    // to the children.
    tiles.name = tsx.Attr("name");
    tsx.ReadTileset(tiles);
}

// The last step of both forms. It needs a map that CheckHeader has passed and exactly width times
// height ids. It works in a fixed order: texts, then terrain, then armies, which are tested
// against the terrain. A refusal may come midway, so the fields and the grid mean nothing after a
// throw.
void ApplyTiledMap(const TiledMap& map, const std::vector<std::uint32_t>& gids,
                   std::vector<Tileset> tilesets, Properties properties,
                   const std::vector<Army>& armies, kv::MapFields& fields, kv::Grid& grid) {
    const auto width = static_cast<int>(map.width);
    const auto height = static_cast<int>(map.height);
    fields = kv::MapFields{};
    fields.width = std::to_string(width);
    fields.height = std::to_string(height);
    for (const kv::PropertyText& f : kv::PropertyTexts) {
        const auto p = IsMapProperty(f) ? properties.find(QLatin1String(f.key)) : properties.end();
        if (p != properties.end()) {
            // The text is moved out and its entry erased, so a large property is not held twice
            // while the rest is read.
            fields.*f.member = Bytes(std::move(p->second), std::string("the property ") + f.key);
            properties.erase(p);
        }
    }
    if (const auto p = properties.find(QStringLiteral("description")); p != properties.end()) {
        // Line by line, without a copy of each: a description may have
        // millions of lines.
        ForEachLine(p->second, [&fields](std::size_t number, QStringView line) {
            const std::string where = "line " + std::to_string(number) + " of the description";
            const std::string bytes = Bytes(line.toString(), where);
            // The file separates lines by CR LF, so one inside a line would
            // come back as two lines.
            if (bytes.find("\r\n") != std::string::npos) {
                Refuse(where + " holds a CR LF line break inside the line");
            }
            fields.description.push_back(bytes);
        });
        properties.erase(p);
    }

    kv::ClearMap(grid);
    Kinds kinds(std::move(tilesets));
    for (int y = 1; y <= height; ++y) {
        for (int x = 1; x <= width; ++x) {
            // The grid counts from 1 with the column first, the ids from 0 row by row: in a map 10
            // wide, column 3 of row 2 is id 1 * 10 + 2 = 12.
            grid[x][y].kind =
                kinds.Of(gids[static_cast<std::size_t>((y - 1) * width + (x - 1))], x, y);
        }
    }

    // The army object a cell already holds: -1 for none.
    std::array<std::array<int, kv::GridExtent>, kv::GridExtent> holder{};
    // Filled with -1 because 0 is a possible object id, namely that of an object that gives none.
    for (auto& column : holder) {
        column.fill(-1);
    }
    for (const Army& army : armies) {
        const std::string which = "the army object " + std::to_string(army.objectId);
        // Rounded down, not cut towards zero: a point half a tile left of the map gives column -1
        // and is refused, where a plain cast would put it in the first column. With tiles 32 wide,
        // x 40 gives 1, which is column 2 of the grid.
        const double column = std::floor(army.x / static_cast<double>(map.tileWidth));
        const double row = std::floor(army.y / static_cast<double>(map.tileHeight));
        if (column < 0 || row < 0 || column >= static_cast<double>(width) ||
            row >= static_cast<double>(height)) {
            Refuse(which + " lies outside the map");
        }
        const int x = static_cast<int>(column) + 1;
        const int y = static_cast<int>(row) + 1;
        const auto named = army.properties.find(QStringLiteral("name"));
        const auto count = army.properties.find(QStringLiteral("count"));
        // Without a "name" property, the object's own name in Tiled is the species.
        const QString name = named != army.properties.end() ? named->second : army.objectName;
        if (name.isEmpty() || count == army.properties.end()) {
            Refuse(which + " (at " + Cell(x, y) +
                   ") lacks the property \"name\" or \"count\"; an army has both (or Tiled's "
                   "own name of the object in place of \"name\")");
        }
        const std::string bytes = Bytes(name, which + "'s name");
        // Measured after the conversion, when one character is one byte, since the file's limit is
        // in bytes.
        if (bytes.empty() || bytes.size() > kv::UnitName::Capacity) {
            Refuse(which + " (at " + Cell(x, y) + ") has the name " + Shown(name) +
                   "; an army's name has 1 to 10 characters");
        }
        const auto n = Whole(count->second, 1, 0xFFFF);
        if (!n) {
            Refuse(which + " (at " + Cell(x, y) + ") has the count " + Shown(count->second) +
                   "; an army counts 1 to 65535");
        }
        kv::MapCell& cell = grid[x][y];
        // Reads the kind set by the loop above, so the armies must come after the terrain.
        if (cell.kind == kv::KindZed) {
            Refuse(which + " stands on " + Cell(x, y) +
                   ", which is zed (kind 4), where the map's file keeps no army");
        }
        // Two armies in one cell are refused, as the second would silently replace the first. The
        // message names both objects by their ids.
        if (holder[x][y] >= 0) {
            Refuse(which + " stands on " + Cell(x, y) + ", where the army object " +
                   std::to_string(holder[x][y]) + " stands already");
        }
        holder[x][y] = army.objectId;
        cell.unitName = bytes;
        cell.setCount(*n);
    }
}

} // namespace tiled

void MapFromTmx(std::string_view tmx, const ReadBeside& readBeside, kv::MapFields& fields,
                kv::Grid& grid, ImportWarnings* warnings) {
    ImportWarnings dropped;
    // Without a list from the caller the warnings go to a local one and are dropped, so the code
    // below need not ask.
    ImportWarnings& noted = warnings != nullptr ? *warnings : dropped;
    auto reader = std::make_unique<TmxReader>(tmx, "the map,");
    reader->Root("map");
    TiledMap map;
    // The attributes of <map> are gathered here, up to CheckHeader, while the reader still stands
    // on that tag; ReadLayers moves off it.
    map.orientation = reader->Attr("orientation");
    map.infinite = reader->Attr("infinite") == QLatin1String("1");
    // The header's checks in the order they have always come.
    if (map.orientation == QLatin1String("orthogonal") && !map.infinite) {
        // Read only if the map is orthogonal and finite, so that a fault in the size does not hide
        // the more basic one. A missing size stays 0, for CheckHeader to name.
        map.width = reader->Number("width", 1, 1 << 30, 0);
        map.height = reader->Number("height", 1, 1 << 30, 0);
        if (map.width != 0 && map.height != 0 && map.width <= kv::GridMax &&
            map.height <= kv::GridMax) {
            map.tileWidth = reader->Number("tilewidth", 1, 1 << 20, 0);
            map.tileHeight = reader->Number("tileheight", 1, 1 << 20, 0);
        }
    }
    CheckHeader(map, reader->Failing());

    const auto width = static_cast<int>(map.width);
    const auto height = static_cast<int>(map.height);
    std::optional<TileLayer> terrain;
    ObjectLayers objects(static_cast<std::size_t>(width * height));
    std::vector<Tileset> tilesets;
    ExternalTilesets external(readBeside);
    Properties properties;
    // One pass reads everything under <map>. Tilesets and properties may stand after the layers
    // that need them, so the ids are kept as numbers and turned into kinds only in ApplyTiledMap.
    reader->ReadLayers(terrain, objects, tilesets, external, &properties, noted, width, height, 0,
                       0);
    // What the reader holds (the text decoded, its buffers) is no longer needed.
    reader.reset();
    // From here on Refuse() is called directly, without a line number, as the reader that knew it
    // is gone.
    if (!terrain) {
        Refuse("the map has no tile layer, and so no terrain");
    }
    const std::vector<Army> armies = objects.Finish(noted);
    ApplyTiledMap(map, terrain->gids, std::move(tilesets), std::move(properties), armies, fields,
                  grid);
}

} // namespace kvmap
