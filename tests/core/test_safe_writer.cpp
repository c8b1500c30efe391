// Writing a file in pieces: nothing shows at the target before the commit,
// and a writer given up leaves nothing behind.
#include "map_test_util.h"

#include "mapfile/MapFileIo.h"
#include "model/Errors.h"

#include <gtest/gtest.h>

#include <unistd.h>

using kvtest::Slurp;
using kvtest::Spit;
using kvtest::TempDir;

TEST(SafeFileWriter, PiecesMakeTheFileOnlyAtTheCommit) {
    TempDir dir;
    const std::string target = dir / "out.json";
    Spit(target, "old");
    std::string expected;
    {
        kv::SafeFileWriter writer(target);
        // Small pieces, pieces that are written without buffering, and
        // pieces larger than any buffer.
        for (int i = 0; i < 3000; ++i) {
            const std::size_t size = i % 1000 == 999 ? (3u << 20) : i % 500 == 250 ? 100000u : 17u;
            const std::string piece(size, static_cast<char>('a' + i % 26));
            writer.Write(piece);
            expected += piece;
        }
        EXPECT_EQ(Slurp(target), "old");
        writer.Commit();
    }
    EXPECT_EQ(Slurp(target), expected);
    EXPECT_EQ(dir.Entries(), 1u);
}

TEST(SafeFileWriter, AWriterGivenUpLeavesTheTargetAndNoTemporary) {
    TempDir dir;
    const std::string target = dir / "out.json";
    Spit(target, "old");
    {
        kv::SafeFileWriter writer(target);
        writer.Write(std::string(5u << 20, 'x'));
    }
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(dir.Entries(), 1u);
}

TEST(SafeFileWriter, KeptFilesAreNeverReplaced) {
    TempDir dir;
    const std::string input = dir / "b.XML";
    Spit(input, "map");
    ASSERT_EQ(::symlink(input.c_str(), (dir / "b.png").c_str()), 0);
    const std::vector<kv::FileId> keep = kv::IdOf(input);
    ASSERT_EQ(keep.size(), 1u);
    // By its own name and through a link.
    for (const std::string& path : {input, dir / "b.png"}) {
        EXPECT_THROW(kv::WriteFileSafely(path, "png", keep), kv::UserError) << path;
    }
    EXPECT_EQ(Slurp(input), "map");
    EXPECT_EQ(dir.Entries(), 2u);
    EXPECT_TRUE(kv::IdOf(dir / "missing").empty());
    kv::WriteFileSafely(dir / "c.png", "png", keep);
    EXPECT_EQ(Slurp(dir / "c.png"), "png");
}
