// Saving and opening map files on disk: a failed save never harms the file
// that was there.
#include "map_test_util.h"

#include "model/Errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using kvtest::AsNobody;
using kvtest::InChild;
using kvtest::NewGrid;
using kvtest::SizedFields;
using kvtest::Slurp;
using kvtest::Spit;
using kvtest::TempDir;

namespace {

// The classic code of the FileError a save throws, 0 if none; 253 if the
// message is not the one that belongs to the code.
int SaveCode(const std::string& path, const std::string& bytes) {
    try {
        WriteFileSafely(path, bytes);
        return 0;
    } catch (const FileError& e) {
        // 253, like the 254 and 255 used further down, lies outside the classic codes, so a test
        // that gets its result from a child can tell a broken check from a file error.
        return e.what() == FileError::MessageFor(e.code()) ? e.code() : 253;
    }
}

std::string HundredByHundred() {
    auto grid = NewGrid();
    return BuildMapFile(SizedFields("100", "100"), grid->g);
}

} // namespace

TEST(MapFiles, SaveReplacesTheFileAndLeavesNothingBehind) {
    TempDir dir;
    const std::string path = dir / "map.XML";
    // The old file is longer than the new map, so a save that wrote over it without cutting it
    // would leave a tail of "o".
    Spit(path, std::string(600000, 'o'));
    const std::string bytes = HundredByHundred();
    WriteFileSafely(path, bytes);
    EXPECT_EQ(Slurp(path), bytes);
    WriteFileSafely(dir / "new", "x");
    EXPECT_EQ(Slurp(dir / "new"), "x");
    // Just the two saved files may remain; a forgotten temporary would make three.
    EXPECT_EQ(dir.Entries(), 2u);
}

TEST(MapFiles, AWriteThatFailsHalfWayKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir / "map.XML";
    const std::string old = "the old map";
    Spit(path, old);
    const std::string bytes = HundredByHundred();
    // The limit and the ignored signal are set in a child, so they end with it and the other tests
    // can write freely.
    const int code = InChild([&] {
        // The file size limit lets the write stop short with EFBIG.
        ::signal(SIGXFSZ, SIG_IGN);
        // Without SIG_IGN above, the first write past the limit would kill the child instead of
        // failing. The map is far larger than 4096 bytes, so the save cannot finish.
        const rlimit limit{4096, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 254;
        }
        return SaveCode(path, bytes);
    });
    EXPECT_EQ(code, FileError::DiskFull); // "Disk full"
    EXPECT_EQ(Slurp(path), old);
    EXPECT_EQ(dir.Entries(), 1u);
}

TEST(MapFiles, SaveErrorsCarryTheClassicCodes) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    // The folder is missing here, hence InvalidFilename; in the next line the target exists but is
    // itself a folder, hence AccessDenied.
    EXPECT_EQ(SaveCode(dir / "missing/map.XML", "x"), FileError::InvalidFilename);
    EXPECT_EQ(SaveCode(dir / "folder", "x"), FileError::AccessDenied);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder"));
    EXPECT_EQ(dir.Entries(), 1u);
}

TEST(MapFiles, AccessDeniedLeavesTheFileAndCreatesNone) {
    TempDir dir;
    // A folder nobody may write in, holding a file nobody may write.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    // 0755 lets other users enter the folder but not write in it, so the save gets as far as the
    // file and is refused there.
    const std::string path = dir / "map.XML";
    Spit(path, "old");
    ::chmod(path.c_str(), 0644);
    const int code = AsNobody([&] {
        const int existing = SaveCode(path, "new");
        const int fresh = SaveCode(dir / "fresh.XML", "new");
        // One return value has to speak for two saves: the shared code if they agree, 255 if they
        // differ.
        return existing == fresh ? existing : 255;
    });
    EXPECT_EQ(code, FileError::AccessDenied);
    EXPECT_EQ(Slurp(path), "old");
    EXPECT_EQ(dir.Entries(), 1u);
}

TEST(MapFiles, AConversionErrorCreatesAndChangesNoFile) {
    TempDir dir;
    const std::string path = dir / "map.XML";
    Spit(path, "old");
    auto grid = NewGrid();
    // Both saves fail on a number, one in the height and one in the width. The sizes must be
    // converted before the disk is touched, or the old map would be lost to a typing error.
    EXPECT_THROW(SaveMapFile(path, SizedFields("10", "1.5"), grid->g), ConvertError);
    EXPECT_THROW(SaveMapFile(dir / "new", SizedFields("ten", "1"), grid->g), ConvertError);
    EXPECT_EQ(Slurp(path), "old");
    EXPECT_EQ(dir.Entries(), 1u);
}

TEST(MapFiles, AReadOnlyMapOpens) {
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const std::string path = dir / "map.XML";
    // Ids count from 0 and the grid from 1: with a width of 3, id 4 is the second cell of the
    // second row, so the terrain ends up in g[2][2].
    Spit(path, "<width>3</width><id>4</id><t>3</t><x>");
    ::chmod(path.c_str(), 0444);
    const int kind = AsNobody([&] {
        auto grid = NewGrid();
        MapFields f;
        LoadMapFile(path, grid->g, f);
        // The grid is filled in the child's memory, so the kind has to travel back as the return
        // value.
        return static_cast<int>(grid->g[2][2].kind);
    });
    EXPECT_EQ(kind, KindZed);
}

TEST(MapFiles, OpenErrors) {
    TempDir dir;
    // The rows are a missing file in a folder that exists, a file in a missing folder, and a
    // folder opened as if it were a file.
    const std::pair<std::string, int> cases[] = {
        {dir / "none.XML", FileError::FileNotFound},
        {dir / "no/none.XML", FileError::InvalidFilename},
        {dir.path().string(), FileError::AccessDenied},
    };
    for (const auto& [path, code] : cases) {
        try {
            ReadFileBytes(path);
            ADD_FAILURE() << path;
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), code) << path;
        }
    }
}

TEST(MapFiles, SizeLimitOfTheReader) {
    TempDir dir;
    const std::string atLimit = dir / "at.XML";
    const std::string over = dir / "over.XML";
    // Sparse files: the sizes cost no disk.
    for (const auto& [path, size] :
         {std::pair{atLimit, MaxMapFileBytes}, {over, MaxMapFileBytes + 1}}) {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    }
    // The limit is inclusive: 67,108,864 bytes are read, and one more is refused.
    EXPECT_EQ(ReadFileBytes(atLimit).size(), MaxMapFileBytes);

    auto grid = NewGrid();
    // The cell and the name are marks set before the load that fails; both must survive, so the
    // size has to be checked before anything is changed.
    grid->g[4][4].kind = KindSk;
    MapFields f;
    f.name = "kept";
    try {
        LoadMapFile(over, grid->g, f);
        ADD_FAILURE() << "a file over the limit was read";
    } catch (const UserError& e) {
        EXPECT_NE(std::string(e.what()).find("67108864"), std::string::npos) << e.what();
    }
    EXPECT_EQ(grid->g[4][4].kind, KindSk);
    EXPECT_EQ(f.name, "kept");

    // A map far beyond the old 65,000 bytes opens whole.
    const std::string big = dir / "big.XML";
    // The far corner, highest on both axes, is marked to show that the map was read to its end.
    grid->g[100][100].kind = KindBaz;
    SaveMapFile(big, SizedFields("100", "100"), grid->g);
    // A fresh grid, so the mark can only have come from the file.
    auto back = NewGrid();
    LoadMapFile(big, back->g, f);
    EXPECT_EQ(back->g[100][100].kind, KindBaz);
}
