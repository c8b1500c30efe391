#include "mapfile/Cp1250Text.h"
#include "model/MapModel.h"
#include "platform/Cp1250.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace kv;

namespace {
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEditorState(); }
    void TearDown() override { ResetEditorState(); }
};
} // namespace

TEST_F(ModelTest, DefaultsAtProgramStart) {
    EXPECT_EQ(CellSize, 20);
    EXPECT_EQ(CurrentTool, 1);
    EXPECT_FALSE(MouseHeld);
    EXPECT_EQ(CurrentFileName, "bez nazvu");
    EXPECT_EQ(MapGrid[5][5].kind, 0);
}

TEST_F(ModelTest, ClearMapSetsAllCellsAndLeavesRowAndColumnZero) {
    MapGrid[0][7].kind = 9; // never written by the editor; proves ClearMap leaves it
    MapGrid[7][0].unitCount = 3;
    MapGrid[100][100].kind = KindZed;
    MapGrid[100][100].unitName = "Komár";
    MapGrid[100][100].unitCount = 5;
    ClearMap();
    for (int x = 1; x <= 100; ++x) {
        for (int y = 1; y <= 100; ++y) {
            const MapCell& c = MapGrid[x][y];
            ASSERT_EQ(c.kind, KindNorm) << x << "," << y;
            ASSERT_TRUE(c.unitName.empty());
            ASSERT_EQ(c.unitCount, 0);
        }
    }
    EXPECT_EQ(MapGrid[0][7].kind, 9);
    EXPECT_EQ(MapGrid[7][0].unitCount, 3);
    EXPECT_EQ(MapGrid[0][0].kind, 0);
}

TEST_F(ModelTest, StoringRulesKeepLowBitsAndTenBytes) {
    MapCell c;
    c.unitName = "Chroustkovec"; // 12 characters
    EXPECT_EQ(c.unitName.view(), "Chroustkov");
    c.unitName = "Beru\x9Aka";
    EXPECT_EQ(c.unitName.view(), "Beru\x9Aka");
    c.unitName = "";
    EXPECT_TRUE(c.unitName.empty());

    const std::pair<std::int64_t, std::uint16_t> counts[] = {
        {65536, 0}, {-1, 65535}, {70000, 4464}, {65535, 65535}, {32768, 32768}};
    for (const auto& [value, stored] : counts) {
        c.setCount(value);
        EXPECT_EQ(c.unitCount, stored) << value;
    }
    c.setKind(7 + 1);
    EXPECT_EQ(c.kind, 8);
    c.setKind(255 + 1);
    EXPECT_EQ(c.kind, 0);
}

TEST(CellId, BothWaysWithWidthTen) {
    const struct {
        int id, x, y;
    } cases[] = {{0, 1, 1}, {9, 10, 1}, {10, 1, 2}, {99, 10, 10}, {12, 3, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(CellIdFor(10, c.x, c.y), c.id);
        const CellPos p = CellFromId(static_cast<std::uint16_t>(c.id), 10);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
    // "-1" read as an id is 65535 in 16 bits: far outside the grid.
    EXPECT_EQ(CellFromId(65535, 10).y, 6554);
}

TEST(Cp1250, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const QString u = FromCp1250(all);
    ASSERT_EQ(u.size(), 256);
    EXPECT_EQ(ToCp1250(u), all);
    // The five bytes the code page leaves undefined map to the same controls.
    for (int b : {0x81, 0x83, 0x88, 0x90, 0x98}) {
        EXPECT_EQ(u.at(b).unicode(), b);
    }
    EXPECT_EQ(FromCp1250("Beru\x9Aka"), QString::fromUtf8("Beruška"));
    EXPECT_EQ(ToCp1250(QString::fromUtf8("Šváb")), "\x8Av\xE1\x62");
}

// The code page's table is our own, so that kvmap shows map texts without Qt:
// it must say what Qt's decoder (ICU) says of every byte, and its UTF-8 what
// Qt's encoder makes of that.
TEST(Cp1250, TheTableIsTheCodePageAsQtDecodesIt) {
    QStringDecoder decoder("windows-1250");
    ASSERT_TRUE(decoder.isValid());
    std::string all;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const QString qt = decoder.decode(QByteArrayView(&byte, 1));
        ASSERT_EQ(qt.size(), 1) << b;
        EXPECT_EQ(Cp1250Char(static_cast<unsigned char>(b)), qt.at(0).unicode()) << b;
        all.push_back(byte);
    }
    std::string utf8 = "kept ";
    AppendCp1250AsUtf8(utf8, all);
    EXPECT_EQ(utf8, "kept " + FromCp1250(all).toUtf8().toStdString());
}

TEST(Cp1250, UnmappableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(ToCp1250(QString::fromUtf8("a€b")), "a\x80"
                                                  "b"); // the euro sign is 0x80
    EXPECT_EQ(ToCp1250(QString::fromUtf8("日本")), "??");
    EXPECT_EQ(ToCp1250(QString::fromUtf8("x😀y")), "x?y"); // one character, one "?"
    EXPECT_EQ(ToCp1250(QString(QChar(0x1A))), "\x1A");    // a real 0x1A survives
}
