// kvmap on the most hostile maps a file may hold: every verb stays within
// 6 x its input + 100 MB of memory, and no message quotes more than a bounded
// piece of a text, however long the text is.
#include "kvmap_test_util.h"
#include "map_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Measured {
    int status = -1;
    std::uint64_t peakBytes = 0; // the child's peak resident memory
    std::string out;
    std::string err;
};

// Runs kvmap with `args` in `dir`, its stdout and stderr into files there;
// the peak memory is the kernel's account of the child (wait4).
Measured RunKvmap(const std::vector<std::string>& args, const kvtest::TempDir& dir) {
    const std::string out = dir / "stdout.txt";
    const std::string err = dir / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
            ::chdir(dir.path().c_str()) != 0) {
            ::_exit(126);
        }
        std::vector<char*> argv{const_cast<char*>(KVMAP_PATH)};
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(KVMAP_PATH, argv.data());
        ::_exit(127);
    }
    Measured m;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        return m;
    }
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    m.out = kvtest::Slurp(out);
    m.err = kvtest::Slurp(err);
    return m;
}

constexpr std::uint64_t MiB = 1024 * 1024;

// A description of some 33 million empty lines: a map file as large as may be.
std::string EmptyLines() {
    std::string bytes = "<description>";
    bytes.reserve(kv::MaxMapFileBytes);
    while (bytes.size() + 2 + 18 <= kv::MaxMapFileBytes) {
        bytes += "\r\n";
    }
    return bytes + "</description><x>";
}

// Lines of two maps of the same size that all differ.
std::string NumberedLines(char letter, int count) {
    std::string bytes = "<description>";
    for (int i = 0; i < count; ++i) {
        bytes += letter + std::to_string(i) + "\r\n";
    }
    return bytes + "</description>";
}

const std::string Small = "<width>3</width><height>2</height><description>a\r\nb</description>";

TEST(KvmapBounds, EveryVerbStaysWithinSixTimesItsInputAnd100MB) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow memory is no memory of kvmap's";
#endif
    kvtest::TempDir dir;
    kvtest::Spit(dir / "empty.XML", EmptyLines());
    kvtest::Spit(dir / "small.XML", Small);
    kvtest::Spit(dir / "a.XML", NumberedLines('a', 2'000'000));
    kvtest::Spit(dir / "b.XML", NumberedLines('b', 2'000'000));
    // A width as long as a file may hold: an integer, but none to draw.
    kvtest::Spit(dir / "wide.XML",
                 "<width>-" + std::string(kv::MaxMapFileBytes - 20, '0') + "1</width>");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> inputs;
        int status;
    } cases[] = {
        {{"export", "empty.XML", "-o", "e.json"}, {"empty.XML"}, 0},
        {{"export", "empty.XML", "-o", "e.tmx"}, {"empty.XML"}, 0},
        // Its save would pass the largest map file: refused, nothing written.
        {{"normalize", "empty.XML", "-o", "n.XML"}, {"empty.XML"}, 1},
        {{"render", "empty.XML", "-o", "r.png"}, {"empty.XML"}, 0},
        {{"render", "empty.XML", "small.XML", "-o", "thumbs/"}, {"empty.XML", "small.XML"}, 0},
        {{"check", "empty.XML"}, {"empty.XML"}, 1},
        {{"diff", "empty.XML", "small.XML"}, {"empty.XML", "small.XML"}, 1},
        {{"diff", "a.XML", "b.XML"}, {"a.XML", "b.XML"}, 1},
        {{"diff", "wide.XML", "small.XML"}, {"wide.XML", "small.XML"}, 1},
        // Its text is as long as the map's, written as it is made.
        {{"show", "empty.XML"}, {"empty.XML"}, 0},
        {{"show", "wide.XML"}, {"wide.XML"}, 0},
        {{"render", "wide.XML", "-o", "w.png"}, {"wide.XML"}, 1},
        {{"export", "wide.XML", "-o", "w.tmx"}, {"wide.XML"}, 1},
        {{"export", "wide.XML", "-o", "w.json"}, {"wide.XML"}, 0},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& a : c.args) {
            what += a + " ";
        }
        std::uint64_t input = 0;
        for (const auto& i : c.inputs) {
            input += std::filesystem::file_size(dir / i);
        }
        const Measured run = RunKvmap(c.args, dir);
        EXPECT_EQ(run.status, c.status) << what << "\n" << run.err;
        EXPECT_GT(run.peakBytes, 0u) << what;
        EXPECT_LE(run.peakBytes, 6 * input + 100 * MiB)
            << what << ": " << run.peakBytes / MiB << " MiB for " << input / MiB << " MiB";
        EXPECT_LE(run.err.size(), 400u) << what;
        std::printf("%-44s %5llu MiB peak for %3llu MiB input\n", what.c_str(),
                    static_cast<unsigned long long>(run.peakBytes / MiB),
                    static_cast<unsigned long long>(input / MiB));
    }
}

// Texts of 4 MiB as the width: a message quoting any of it whole would show.
TEST(KvmapBounds, MessagesQuoteAtMostABoundedPieceOfAText) {
    kvtest::TempDir dir;
    constexpr std::size_t Long = 4 * MiB;
    kvtest::Spit(dir / "small.XML", Small);
    const struct {
        const char* what;
        std::string width;
    } widths[] = {
        {"no integer", std::string(Long, 'x')},
        {"below 1", "-" + std::string(Long, '0') + "1"},
        {"control characters", std::string(Long, '\x01')},
    };
    const std::vector<std::vector<std::string>> verbs = {
        {"normalize", "m.XML", "-o", "n.XML"},
        {"render", "m.XML", "-o", "r.png"},
        {"render", "m.XML", "small.XML", "-o", "thumbs/"},
        {"export", "m.XML", "-o", "e.json"},
        {"export", "m.XML", "-o", "e.tmx"},
        {"check", "m.XML"},
        {"diff", "m.XML", "small.XML"},
        {"show", "m.XML"},
    };
    for (const auto& w : widths) {
        kvtest::Spit(dir / "m.XML", "<width>" + w.width + "</width><height>2</height>");
        for (const auto& args : verbs) {
            std::string what = std::string(w.what) + ":";
            for (const auto& a : args) {
                what += " " + a;
            }
            const Measured run = RunKvmap(args, dir);
            // diff's and show's lines are the texts themselves; their messages
            // are bounded.
            const bool texts = args[0] == "diff" || args[0] == "show";
            const std::string said = texts ? run.err : run.out + run.err;
            EXPECT_LE(said.size(), 600u) << what << "\n" << said.substr(0, 600);
            if (!run.err.empty()) {
                EXPECT_NE(run.err.find("..."), std::string::npos) << what << "\n" << run.err;
            }
        }
    }
}

} // namespace
