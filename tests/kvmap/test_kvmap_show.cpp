// kvmap show run as a user and as git's textconv runs it: the text of a map
// as the editor holds it, its failures, and a real repository whose history
// prints that text.
#include "kvmap_test_util.h"
#include "map_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using kvmaptest::Outcome;
using kvmaptest::Q;
using kvmaptest::Shell;

const std::string Legend =
    "legend: n norm, b baz, s sk, z zed, a capital letter with an army, ? another kind\n";
const std::string NoArmy = "bez arm\xC3\xA1"
                           "dy";

// A map file of 3 x 2 cells written by hand, with what the editor's own save
// never writes: cells of other kinds, an army without a name, one on zed.
std::string Bytes(const std::string& name, const std::string& height, const std::string& cells) {
    return "<?xml version=\"1.0\" encoding=\"Windows-1250\" ?>\r\n<world>\r\n<name>" + name +
           "</name>\r\n<width>3</width>\r\n<height>" + height +
           "</height>\r\n<speed>3</speed>\r\n<limit>4</limit>\r\n<description>jedna\r\n\r\n"
           "t\xF8i\\\r\n</description>\r\n<author>Jan</author>\r\n<min>0</min>\r\n"
           "<max>100</max>\r\n" +
           cells + "\r\n</world>\r\n";
}

// Ids from 0, row by row: id 1 is "B : 0", id 3 "A : 1".
const std::string Cells = "<id>0</id><t>3</t>"
                          "<id>1</id><t>1</t><u>Vosa</u><c>5</c>"
                          "<id>2</id><t>7</t><u>Mol</u><c>2</c>"
                          "<id>3</id><c>4</c>"
                          "<id>4</id><t>2</t>"
                          "<id>5</id><t>3</t><u>Vosa</u><c>1</c>";

const std::string Head = "width: \"3\"\n"
                         "height: \"2\"\n"
                         "speed: \"3\"\n"
                         "limit: \"4\"\n"
                         "author: \"Jan\"\n"
                         "min: \"0\"\n"
                         "max: \"100\"\n"
                         "description: 3 lines\n"
                         "  \"jedna\"\n"
                         "  \"\"\n"
                         "  \"t\xC5\x99i\\\\\"\n";

class KvmapShow : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) const {
        kvtest::Spit(dir_ / name, bytes);
        return dir_ / name;
    }
    kvtest::TempDir dir_;
};

// Stdout only: the text is all a textconv may print.
Outcome Show(const std::string& args) {
    return Shell("( \"$K\" show " + args + " 2>/dev/null )");
}

TEST_F(KvmapShow, PrintsWhatTheEditorHoldsLineByLine) {
    const struct {
        const char* what;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"every kind of cell and army, texts escaped in UTF-8", Bytes("Pol\xE8\x01\\", "2", Cells),
         "name: \"Pol\xC4\x8D\\x01\\\\\"\n" + Head + "cells: 3 \xC3\x97 2\n" + Legend +
             "   ABC\n"
             " 0 zB?\n"
             " 1 NsZ\n"
             "cells of other kinds: 1\n"
             "  C : 0 kind 8\n"
             "armies: 4\n"
             "  B : 0: 5 x Vosa\n"
             "  C : 0: 2 x Mol\n"
             "  A : 1: " +
             NoArmy +
             " (4)\n"
             "  C : 1: 1 x Vosa\n"},
        // Bytes that open as the same map give the same text.
        {"a cell written twice, empty armies",
         Bytes("Pole", "2",
               "<id>0</id><t>0</t><u></u><c></c>"
               "<id>4</id><t>2</t><id>0</id><t>0</t>"),
         "name: \"Pole\"\n" + Head + "cells: 3 \xC3\x97 2\n" + Legend +
             "   ABC\n"
             " 0 nnn\n"
             " 1 nsn\n"
             "armies: 0\n"},
        // A height a save refuses leaves no cells, as for diff.
        {"height no integer", Bytes("Pole", "dva", Cells),
         "name: \"Pole\"\n" + std::string(Head).replace(Head.find("\"2\""), 3, "\"dva\"") +
             "cells: none\n"
             "armies: 0\n"},
    };
    for (const auto& c : cases) {
        const std::string map = Write("m.XML", c.bytes);
        const Outcome run = Show(Q(map));
        EXPECT_EQ(run.out, c.expected) << c.what;
        EXPECT_EQ(run.status, 0) << c.what;
    }
}

TEST_F(KvmapShow, FailsOnStderrAndRefusesBadUsage) {
    const std::string map = Write("m.XML", Bytes("Pole", "2", Cells));
    const std::string bad = Write("bad.XML", "<width>tri</width>");
    const std::string missing = dir_ / "missing.XML";
    const struct {
        std::string args;
        int status;
        std::string message; // stderr, the start of it for bad usage
        std::string stdoutTo = "/dev/null";
    } cases[] = {
        {Q(missing), 1, "kvmap: " + missing + ": File not found\n"},
        {Q(bad), 1, "kvmap: " + bad + ": 'tri' is not a valid integer value\n"},
        // A text cut short must never pass for the map.
        {Q(map), 1, "kvmap: " + map + ": the text could not be written\n", "/dev/full"},
        {"", 2, "kvmap: show takes one map file and no -o\nUsage:"},
        {Q(map) + " " + Q(map), 2, "kvmap: show takes one map file and no -o\nUsage:"},
        {Q(map) + " -o out.txt", 2, "kvmap: show takes one map file and no -o\nUsage:"},
        {"--zoom 3 " + Q(map), 2, "kvmap: unknown option --zoom\nUsage:"},
    };
    for (const auto& c : cases) {
        const Outcome run = Shell("( \"$K\" show " + c.args + " 2>&1 >" + c.stdoutTo + " )");
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_TRUE(run.out.starts_with(c.message)) << c.args << "\n" << run.out;
    }
    const Outcome help = Shell("\"$K\" show --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("git config diff.kavrel.textconv \"kvmap show\""), std::string::npos);
}

// A repository set up as the README says: git log -p, git show and git blame
// print show's text, git diff the diff driver's lines.
TEST_F(KvmapShow, GitHistoryPrintsTheText) {
    if (Shell("git --version").status != 0) {
        GTEST_SKIP() << "no git";
    }
    const std::string repo = dir_ / "repo";
    // No settings of this machine or user; the driver's commands by path.
    const std::string git = "cd " + Q(repo) + " && HOME=" + Q(dir_.path().string()) +
                            " GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git "
                            "-c user.name=t -c user.email=t@example.invalid --no-pager ";
    const std::string one = kvtest::DataFile("worked-example.XML");
    std::string two = one;
    two.replace(two.find("<t>0</t>"), 8, "<t>2</t>");
    two.replace(two.find("<c>1</c>"), 8, "<c>3</c>");
    std::string three = two;
    three.replace(three.find("<name></name>"), 13, "<name>Pole</name>");
    std::filesystem::create_directories(repo);
    kvtest::Spit(repo + "/.gitattributes", "*.XML diff=kavrel\n");
    kvtest::Spit(repo + "/m.XML", one);
    ASSERT_EQ(Shell(git + "init -q . && " + git + "config diff.kavrel.command \"'$K' diff\" && " +
                    git + "config diff.kavrel.textconv \"'$K' show\" && " + git + "add . && " +
                    git + "commit -q -m one")
                  .status,
              0);
    kvtest::Spit(repo + "/m.XML", two);
    ASSERT_EQ(Shell(git + "commit -q -a -m two").status, 0);

    // The new file whole, then the change, in show's lines.
    std::string added;
    const Outcome text = Show(Q(std::string(KV_TEST_DATA) + "/worked-example.XML"));
    ASSERT_EQ(text.status, 0);
    int lines = 0;
    for (std::size_t at = 0; at < text.out.size();) {
        const std::size_t end = text.out.find('\n', at);
        added += "+" + text.out.substr(at, end + 1 - at);
        at = end + 1;
        ++lines;
    }
    const std::string change = "--- a/m.XML\n"
                               "+++ b/m.XML\n"
                               "@@ -10,6 +10,6 @@ description: 0 lines\n"
                               " cells: 2 \xC3\x97 1\n " +
                               Legend +
                               "    AB\n"
                               "- 0 nB\n"
                               "+ 0 sB\n"
                               " armies: 1\n"
                               "-  B : 0: 1 x Beru\xC5\xA1ka\n"
                               "+  B : 0: 3 x Beru\xC5\xA1ka\n";
    const std::string creation =
        "--- /dev/null\n+++ b/m.XML\n@@ -0,0 +1," + std::to_string(lines) + " @@\n" + added;
    const Outcome log = Shell(git + "log -p --format=%s -- m.XML");
    ASSERT_EQ(log.status, 0) << log.out;
    const std::size_t at = log.out.find(change);
    EXPECT_NE(at, std::string::npos) << log.out;
    EXPECT_NE(log.out.find(creation, at), std::string::npos) << log.out;
    EXPECT_EQ(log.out.find("<world>"), std::string::npos) << log.out;

    const Outcome show = Shell(git + "show --format=%s HEAD");
    ASSERT_EQ(show.status, 0) << show.out;
    EXPECT_TRUE(show.out.ends_with(change)) << show.out;
    EXPECT_NE(show.out.find("diff --git a/m.XML b/m.XML\n"), std::string::npos) << show.out;

    // The work tree's change: git diff runs the driver's command.
    kvtest::Spit(repo + "/m.XML", three);
    const Outcome diff = Shell(git + "diff");
    EXPECT_EQ(diff.out, "diff a/m.XML b/m.XML\nname: \"\" \xE2\x86\x92 \"Pole\"\n");
    EXPECT_EQ(diff.status, 0);
    // Told to run no command, it too diffs show's text.
    const Outcome plain = Shell(git + "diff --no-ext-diff");
    EXPECT_NE(plain.out.find("-name: \"\"\n+name: \"Pole\"\n"), std::string::npos) << plain.out;
}

} // namespace
