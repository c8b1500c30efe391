// kvmap against the window itself: `kvmap render` draws what the window shows
// after opening a map, and `kvmap normalize` writes what a save in the window
// writes, long description lines wrapped as the comment box wraps them.
#include "WindowFixture.h"

#include "mapfile/MapFile.h"
#include "platform/MemoText.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

using namespace kv;

namespace {

struct MapOnDisk {
    Grid grid = {};
    MapFields fields;
};

void Kvmap(const QStringList& args) {
    QProcess kvmap;
    kvmap.start(QStringLiteral(KV_KVMAP_PATH), args);
    ASSERT_TRUE(kvmap.waitForFinished(60000));
    EXPECT_EQ(kvmap.exitCode(), 0) << kvmap.readAllStandardError().toStdString();
    EXPECT_EQ(kvmap.readAllStandardError(), QByteArray());
}

} // namespace

TEST_F(WindowTest, KvmapRendersCellsOfUnknownKindsAsTheWindowShowsThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mapa.XML"));
    auto map = std::make_unique<MapOnDisk>();
    ClearMap(map->grid);
    map->fields.width = "12";
    map->fields.height = "11";
    // Inside the start-up map, beside it, and beyond it; and some terrain.
    map->grid[5][5].kind = 9;
    map->grid[11][1].kind = 0;
    map->grid[12][11].kind = 200;
    map->grid[2][2].kind = KindZed;
    map->grid[3][3].kind = KindSk;
    SaveMapFile(path.toStdString(), map->fields, map->grid);

    for (const int cs : {20, 7, 31}) {
        form.reset();
        ResetEditorState();
        form = std::make_unique<TForm1>();
        // The zoom set as the user sets it, then the map opened.
        form->Panel2DblClick();
        Paste(form->ComboBox3, QString::number(cs));
        ASSERT_EQ(CellSize, cs);
        form->LoadMap(path);
        const QImage shown = form->surface().Copy(QRect(0, 0, 12 * cs, 11 * cs));
        ASSERT_EQ(form->Im->size(), shown.size());

        const QString png = dir.filePath(QStringLiteral("mapa%1.png").arg(cs));
        Kvmap({QStringLiteral("render"), path, QStringLiteral("-o"), png, QStringLiteral("--zoom"),
               QString::number(cs)});
        EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32), shown) << "cell size " << cs;
    }
}

TEST_F(WindowTest, KvmapNormalizeWrapsTheDescriptionAsASaveInTheWindowDoes) {
    // The layout kvmap uses is the window's memo's.
    const MemoLayout window = form->MemoShownLayout();
    const MemoLayout stored = StoredMemoLayout();
    EXPECT_EQ(window.font, stored.font);
    EXPECT_EQ(window.width, stored.width);
    EXPECT_EQ(window.option.wrapMode(), stored.option.wrapMode());
    EXPECT_EQ(window.option.tabStopDistance(), stored.option.tabStopDistance());
    EXPECT_EQ(window.option.flags(), stored.option.flags());
    EXPECT_EQ(window.option.alignment(), stored.option.alignment());

    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.XML"));
    auto map = std::make_unique<MapOnDisk>();
    ClearMap(map->grid);
    std::string words;
    for (int i = 0; i < 40; ++i) {
        words += i % 3 == 0 ? "Beru\x9Aka " : "m\xECsto\xA0u lesa ";
    }
    map->fields.description = TextLines{
        "Kr\xE1tk\xFD \xF8\xE1\x64\x65k",
        words,
        std::string(500, 'x'),
        "tab\there and\tthere, " + words,
        "",
        "WWWWWWWWWWWWWWWWWWWW iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii WWWWWWWWWWWWWWWW",
        std::string(30, ' ') + "odsazeno " + std::string(30, ' ') + "konec",
    };
    SaveMapFile(in.toStdString(), map->fields, map->grid);

    const QString saved = dir.filePath(QStringLiteral("saved.XML"));
    form->LoadMap(in);
    ASSERT_TRUE(form->SaveMap(saved));
    const QString normalized = dir.filePath(QStringLiteral("normalized.XML"));
    Kvmap({QStringLiteral("normalize"), in, QStringLiteral("-o"), normalized});
    EXPECT_EQ(ReadAll(normalized), ReadAll(saved));
    // The long lines were wrapped: more lines than the file had.
    EXPECT_GT(form->MemoLines().size(), map->fields.description.size() + 10);
}
