// The edit history without a window: which edits make a step, what undo and
// redo give back, and how much it keeps.
#include "model/EditHistory.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace kv;

namespace {

// The map as the window holds it (the grid and the two size texts), edited
// through the history as the window edits it.
struct Map {
    Grid grid = {};
    std::string texts[2] = {"10", "10"};
    EditHistory history;

    Map() { ClearMap(grid); }

    void Paint(int x, int y, std::uint8_t kind) {
        const MapCell before = grid[x][y];
        grid[x][y].kind = kind;
        history.RecordCell(x, y, before, grid[x][y]);
    }
    void PlaceArmy(int x, int y, std::string_view name, std::int64_t count) {
        const MapCell before = grid[x][y];
        grid[x][y].unitName = name;
        grid[x][y].setCount(count);
        history.RecordCell(x, y, before, grid[x][y]);
    }
    void Type(SizeField field, const std::string& text) {
        std::string& shown = texts[static_cast<int>(field)];
        const std::string before = shown;
        shown = text;
        history.RecordSize(field, before, text);
    }
    bool Undo() { return Show(history.Undo(grid)); }
    bool Redo() { return Show(history.Redo(grid)); }
    bool Show(const std::optional<UndoneStep>& step) {
        if (step) {
            for (const SizeText& size : step->sizes) {
                texts[static_cast<int>(size.field)] = size.text;
            }
        }
        return step.has_value();
    }

    // Runs a script of edits, separated by spaces:
    //   b3,4  paint cell (3, 4) with terrain n, b, s or z (norm .. zed)
    //   .     release: the stroke ends
    //   w12   the width field's text becomes "12" (h: the height's)
    //   u r   undo, redo
    //   |     something else done (a tool picked, another field focused)
    //   [ ]   a group begins, ends
    void Run(const std::string& script) {
        std::istringstream in(script);
        std::string op;
        while (in >> op) {
            const char c = op[0];
            if (c == '.') {
                history.EndStroke();
            } else if (c == '|') {
                history.CloseSizeStep();
            } else if (c == '[') {
                history.BeginGroup();
            } else if (c == ']') {
                history.EndGroup();
            } else if (c == 'u') {
                Undo();
            } else if (c == 'r') {
                Redo();
            } else if (c == 'w' || c == 'h') {
                Type(c == 'w' ? SizeField::Width : SizeField::Height, op.substr(1));
            } else {
                const std::string kinds = "nbsz";
                const auto comma = op.find(',');
                Paint(std::stoi(op.substr(1, comma - 1)), std::stoi(op.substr(comma + 1)),
                      static_cast<std::uint8_t>(kinds.find(c) + 1));
            }
        }
    }

    // The kinds of cells (1..4, 1..4) as four rows of n, b, s, z.
    std::string Corner() const {
        std::string rows;
        for (int y = 1; y <= 4; ++y) {
            for (int x = 1; x <= 4; ++x) {
                rows += "?nbsz"[grid[x][y].kind];
            }
            rows += y < 4 ? " " : "";
        }
        return rows;
    }
};

} // namespace

TEST(EditHistory, EditSequences) {
    const struct {
        const char* script;
        const char* corner; // cells 1..4 x 1..4 afterwards, row by row
        const char* width;
        const char* height;
        std::size_t undo, redo;
    } cases[] = {
        // A stroke is one step, whatever it paints; undo and redo swap it.
        {"b1,1 b2,1 b2,2 .", "bbnn nbnn nnnn nnnn", "10", "10", 1, 0},
        {"b1,1 b2,1 b2,2 . u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"b1,1 b2,1 b2,2 . u r", "bbnn nbnn nnnn nnnn", "10", "10", 1, 0},
        // A cell painted twice in a stroke: undo gives its first state back,
        // redo its last.
        {"b1,1 s1,1 z1,1 . u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"b1,1 s1,1 z1,1 . u r", "znnn nnnn nnnn nnnn", "10", "10", 1, 0},
        // Nothing changed, or painted over and back within the stroke: no step.
        {"n1,1 n2,2 .", "nnnn nnnn nnnn nnnn", "10", "10", 0, 0},
        {"b1,1 n1,1 .", "nnnn nnnn nnnn nnnn", "10", "10", 0, 0},
        {"b1,1 . . .", "bnnn nnnn nnnn nnnn", "10", "10", 1, 0},
        // Undo and redo go back and forth through the steps in order.
        {"b1,1 . s2,2 . z3,3 . u u", "bnnn nnnn nnnn nnnn", "10", "10", 1, 2},
        {"b1,1 . s2,2 . z3,3 . u u u u r", "bnnn nnnn nnnn nnnn", "10", "10", 1, 2},
        {"b1,1 . s2,2 . z3,3 . u u r r r r", "bnnn nsnn nnzn nnnn", "10", "10", 3, 0},
        // A new edit after undo: the undone steps are gone.
        {"b1,1 . s2,2 . u z4,4 . r", "bnnn nnnn nnnn nnnz", "10", "10", 2, 0},
        {"b1,1 . s2,2 . u z4,4 . u u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 2},
        // Undo in the middle of a stroke ends it first.
        {"b1,1 b2,1 u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"b1,1 . s2,1 u b3,3 .", "bnnn nnnn nnbn nnnn", "10", "10", 2, 0},
        // Successive changes of one field are one step, the correction too.
        {"w1 w15 w150 w100 u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"w1 w15 w150 w100 u r", "nnnn nnnn nnnn nnnn", "100", "10", 1, 0},
        // Another step between them, or the other field, or an undo, parts them.
        {"w1 b1,1 . w12 u", "bnnn nnnn nnnn nnnn", "1", "10", 2, 1},
        {"w1 b1,1 . w12 u u u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 3},
        {"w1 h5 w12 u u", "nnnn nnnn nnnn nnnn", "1", "10", 1, 2},
        {"w1 h5 w12 u u u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 3},
        {"w1 u w2 u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"w1 | w12 u", "nnnn nnnn nnnn nnnn", "1", "10", 1, 1},
        {"w1 w12 u r w3 u", "nnnn nnnn nnnn nnnn", "12", "10", 1, 1},
        // Texts typed back to where they began, or set to the same text: no step.
        {"w1 w10", "nnnn nnnn nnnn nnnn", "10", "10", 0, 0},
        {"b1,1 . w1 w10 u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"b1,1 . u w10", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        // Any text, also no number at all, is restored as it was.
        {"wabc w1.5", "nnnn nnnn nnnn nnnn", "1.5", "10", 1, 0},
        {"habc h1.5 . b1,1 . u u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 2},
        // A group is one step: its strokes and both fields, undone and redone
        // together.
        {"[ w20 h30 b1,1 . s2,2 . ]", "bnnn nsnn nnnn nnnn", "20", "30", 1, 0},
        {"[ w20 h30 b1,1 . s2,2 . ] u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"[ w20 h30 b1,1 . s2,2 . ] u r", "bnnn nsnn nnnn nnnn", "20", "30", 1, 0},
        // Per field the first text before and the last after; a field, or
        // a cell, back where it began is no part of the step.
        {"[ w20 h5 w25 h10 ] u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"[ w20 h5 w25 h10 ] u r", "nnnn nnnn nnnn nnnn", "25", "10", 1, 0},
        {"[ w10 w12 ] u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"[ b1,1 . n1,1 . w5 w10 ]", "nnnn nnnn nnnn nnnn", "10", "10", 0, 0},
        {"[ ]", "nnnn nnnn nnnn nnnn", "10", "10", 0, 0},
        // Groups nest; the outermost end closes the step.
        {"[ b1,1 [ s2,2 ] z3,3 ] u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"] b1,1 . u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        // A stroke open at the group's start is a step of its own; typing
        // after the group starts a new step, as does typing before it.
        {"b1,1 [ s2,2 ] u", "bnnn nnnn nnnn nnnn", "10", "10", 1, 1},
        {"w1 [ w2 ] w3 u", "nnnn nnnn nnnn nnnn", "2", "10", 2, 1},
        {"w1 [ w2 ] w3 u u", "nnnn nnnn nnnn nnnn", "1", "10", 1, 2},
        // Undo and redo end an open group first.
        {"[ b1,1 w7 u", "nnnn nnnn nnnn nnnn", "10", "10", 0, 1},
        {"[ b1,1 w7 u r ] s2,2 . u", "bnnn nnnn nnnn nnnn", "7", "10", 1, 1},
    };
    for (const auto& c : cases) {
        Map map;
        map.Run(c.script);
        EXPECT_EQ(map.Corner(), c.corner) << c.script;
        EXPECT_EQ(map.texts[0], c.width) << c.script;
        EXPECT_EQ(map.texts[1], c.height) << c.script;
        EXPECT_EQ(map.history.UndoSteps(), c.undo) << c.script;
        EXPECT_EQ(map.history.RedoSteps(), c.redo) << c.script;
        EXPECT_EQ(map.history.CanUndo(), c.undo > 0) << c.script;
        EXPECT_EQ(map.history.CanRedo(), c.redo > 0) << c.script;
    }
}

TEST(EditHistory, UndoRestoresCellsExactly) {
    Map map;
    // What a map file can bring: a kind outside the four, an army on a wall,
    // a name of ten bytes in Windows-1250, a count that took its low 16 bits.
    map.grid[5][6].kind = 8;
    map.grid[7][8].kind = KindZed;
    map.grid[7][8].unitName = "\x8A\xE1"
                              "bkovec12";
    map.grid[7][8].setCount(-1);
    const MapCell kind8 = map.grid[5][6];
    const MapCell wall = map.grid[7][8];

    map.Paint(5, 6, KindSk);
    map.PlaceArmy(5, 6, "Kom\xE1r", 70000);
    map.Paint(7, 8, KindBaz);
    map.PlaceArmy(7, 8, "", 0);
    map.history.EndStroke();
    ASSERT_TRUE(map.Undo());
    for (const auto& [cell, was] : {std::pair{&map.grid[5][6], &kind8}, {&map.grid[7][8], &wall}}) {
        EXPECT_EQ(cell->kind, was->kind);
        EXPECT_EQ(cell->unitName.view(), was->unitName.view());
        EXPECT_EQ(cell->unitCount, was->unitCount);
    }
    ASSERT_TRUE(map.Redo());
    EXPECT_EQ(map.grid[5][6].kind, KindSk);
    EXPECT_EQ(map.grid[5][6].unitName.view(), "Kom\xE1r");
    EXPECT_EQ(map.grid[5][6].unitCount, 4464);
    EXPECT_EQ(map.grid[7][8].kind, KindBaz);
    EXPECT_TRUE(map.grid[7][8].unitName.empty());
    EXPECT_EQ(map.grid[7][8].unitCount, 0);
    // Nothing outside the map's 100 x 100 cells is recorded or touched.
    map.history.RecordCell(0, 5, MapCell{}, MapCell{KindZed, {}, 0});
    map.history.RecordCell(101, 5, MapCell{}, MapCell{KindZed, {}, 0});
    map.history.EndStroke();
    EXPECT_EQ(map.history.UndoSteps(), 1u);
}

TEST(EditHistory, KeepsTheLastThousandSteps) {
    Map map;
    // 1,005 strokes of one cell each, over the first 11 rows.
    constexpr int Strokes = 1005;
    for (int i = 0; i < Strokes; ++i) {
        map.Paint(i % 100 + 1, i / 100 + 1, KindBaz);
        map.history.EndStroke();
    }
    EXPECT_EQ(map.history.UndoSteps(), EditHistory::StepLimit);
    int undone = 0;
    while (map.Undo()) {
        ++undone;
    }
    EXPECT_EQ(undone, 1000);
    // The five oldest stay painted; every later cell is back.
    for (int i = 0; i < Strokes; ++i) {
        EXPECT_EQ(map.grid[i % 100 + 1][i / 100 + 1].kind, i < 5 ? KindBaz : KindNorm) << i;
    }
    EXPECT_EQ(map.history.RedoSteps(), 1000u);
    // Undoing and redoing keeps every step.
    while (map.Redo()) {
    }
    EXPECT_EQ(map.history.UndoSteps(), 1000u);
    EXPECT_EQ(map.grid[100][10].kind, KindBaz);
}

TEST(EditHistory, AStepHoldsOnlyWhatItChanged) {
    // Terrain over the whole grid: one step of 10,000 cells of a few bytes
    // each; the same cells with an army: a few dozen bytes each; a stroke
    // of one cell: a few hundred bytes in all.
    auto stroke = [](auto paint) {
        auto map = std::make_unique<Map>();
        for (int x = 1; x <= 100; ++x) {
            for (int y = 1; y <= 100; ++y) {
                paint(*map, x, y);
            }
        }
        map->history.EndStroke();
        return map;
    };
    const auto terrain = stroke([](Map& m, int x, int y) { m.Paint(x, y, KindSk); });
    const auto army = stroke([](Map& m, int x, int y) { m.PlaceArmy(x, y, "Beru\x9Aka", 5); });
    const auto one = stroke([](Map& m, int x, int y) {
        if (x == 50 && y == 50) {
            m.Paint(x, y, KindSk);
        }
    });
    for (const Map* m : {terrain.get(), army.get(), one.get()}) {
        EXPECT_EQ(m->history.UndoSteps(), 1u);
    }
    EXPECT_GE(terrain->history.StoredBytes(), 10'000u * 4);
    EXPECT_LE(terrain->history.StoredBytes(), 10'000u * 4 + 1024);
    EXPECT_LE(army->history.StoredBytes(), 10'000u * 30 + 1024);
    EXPECT_LE(one->history.StoredBytes(), 1024u);
    // Painting every cell of the grid with what it holds changes nothing and
    // keeps nothing.
    const auto same = stroke([](Map& m, int x, int y) { m.Paint(x, y, KindNorm); });
    EXPECT_FALSE(same->history.CanUndo());
    EXPECT_EQ(same->history.StoredBytes(), Map().history.StoredBytes());
}

TEST(EditHistory, ClearStartsANewHistory) {
    Map map;
    map.Run("b1,1 . w5 s2,2 . u b3,3");
    map.history.Clear();
    EXPECT_FALSE(map.history.CanUndo());
    EXPECT_FALSE(map.history.CanRedo());
    EXPECT_FALSE(map.Undo());
    EXPECT_EQ(map.Corner(), "bnnn nnnn nnbn nnnn"); // the cells stay as they are
    // The stroke open at the clear is gone: its cells are no step later.
    map.Run("z4,4 .");
    ASSERT_TRUE(map.Undo());
    EXPECT_EQ(map.Corner(), "bnnn nnnn nnbn nnnn");
    EXPECT_FALSE(map.Undo());
}

TEST(EditHistory, AGroupGivesBothSizeTextsBackAndHoldsThem) {
    Map map;
    map.Run("w5 [ w60 h70 z1,1 . ]");
    const auto undone = map.history.Undo(map.grid);
    ASSERT_TRUE(undone);
    ASSERT_EQ(undone->sizes.size(), 2u);
    EXPECT_EQ(undone->sizes[0].field, SizeField::Width);
    EXPECT_EQ(undone->sizes[0].text, "5");
    EXPECT_EQ(undone->sizes[1].field, SizeField::Height);
    EXPECT_EQ(undone->sizes[1].text, "10");
    const auto redone = map.history.Redo(map.grid);
    ASSERT_TRUE(redone);
    ASSERT_EQ(redone->sizes.size(), 2u);
    EXPECT_EQ(redone->sizes[0].text, "60");
    EXPECT_EQ(redone->sizes[1].text, "70");
    // A stroke gives no texts back; the texts of a step count in its bytes.
    map.Run("b2,2 .");
    EXPECT_TRUE(map.history.Undo(map.grid)->sizes.empty());
    const std::size_t before = map.history.StoredBytes();
    map.Run("[ w" + std::string(1000, '7') + " h" + std::string(2000, '8') + " ]");
    EXPECT_GE(map.history.StoredBytes(), before + 3000);
    // Clear drops an open group: what follows is a step of its own.
    map.Run("[ b3,3");
    map.history.Clear();
    map.Run("s4,4 .");
    ASSERT_TRUE(map.Undo());
    EXPECT_EQ(map.Corner(), "znnn nnnn nnbn nnnn");
    EXPECT_FALSE(map.Undo());
}

TEST(EditHistory, TerrainAloneAndWholeCellsMixInOneStroke) {
    // RecordKind and RecordCell on the same cells within one stroke: each
    // cell keeps its first state before and its last after.
    Map map;
    map.PlaceArmy(2, 2, "Vosa", 4);
    map.grid[2][2].kind = KindBaz;
    map.history.RecordKind(2, 2, KindNorm, KindBaz);
    map.history.RecordKind(3, 3, KindNorm, KindSk);
    map.grid[3][3].kind = KindSk;
    map.history.RecordKind(3, 3, KindSk, KindNorm); // back again: no change
    map.grid[3][3].kind = KindNorm;
    map.history.RecordKind(101, 1, KindNorm, KindZed); // off the map: nothing
    map.history.EndStroke();
    ASSERT_EQ(map.history.UndoSteps(), 1u);
    ASSERT_TRUE(map.Undo());
    EXPECT_EQ(map.grid[2][2].kind, KindNorm);
    EXPECT_TRUE(map.grid[2][2].unitName.empty());
    EXPECT_EQ(map.grid[2][2].unitCount, 0);
    ASSERT_TRUE(map.Redo());
    EXPECT_EQ(map.grid[2][2].kind, KindBaz);
    EXPECT_EQ(map.grid[2][2].unitName.view(), "Vosa");
    EXPECT_EQ(map.grid[2][2].unitCount, 4);
    EXPECT_EQ(map.grid[3][3].kind, KindNorm);
    // A stroke of terrain alone over and back leaves no step.
    map.history.RecordKind(4, 4, KindNorm, KindZed);
    map.history.RecordKind(4, 4, KindZed, KindNorm);
    map.history.EndStroke();
    EXPECT_EQ(map.history.UndoSteps(), 1u);
}
