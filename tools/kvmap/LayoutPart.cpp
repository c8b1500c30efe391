// The module `kvmap-layout.so`: laying out a description in the window's
// font, on Qt Gui.
#include "Parts.h"

#include "platform/MemoText.h"

#include <QGuiApplication>
#include <mutex>
#include <optional>

namespace {

// Laying text out needs Qt's fonts, which come with a GUI application: made
// only when a description has text to lay out, on the offscreen platform,
// whatever display there is.
class FontsForLayout {
public:
    void Need() {
        if (!app_) {
            // Qt's notice that it found no session's runtime folder, which it
            // needs for nothing here, is no message of kvmap's.
            previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context,
                                                  const QString& text) {
                if (!text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
                    previous_(type, context, text);
                }
            });
            app_.emplace(argc_, argv_);
        }
    }

private:
    int argc_ = 3;
    char name_[6] = "kvmap", option_[10] = "-platform", platform_[10] = "offscreen";
    char* argv_[4] = {name_, option_, platform_, nullptr};
    std::optional<QGuiApplication> app_;
    static inline QtMessageHandler previous_ = nullptr;
};

std::mutex fontsLock;
std::optional<FontsForLayout> fonts;

kv::TextLines ShownInWindowFont(const kv::TextLines& description) {
    const std::lock_guard<std::mutex> hold(fontsLock);
    if (!fonts) {
        fonts.emplace().Need();
    }
    return ShownDescription(description, StoredMemoLayout());
}

// The application goes before the program ends, not among the exit's
// destructors, where Qt's own may have gone first.
void Finish() {
    const std::lock_guard<std::mutex> hold(fontsLock);
    fonts.reset();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const kvmap::LayoutPart* kvmap_layout_part() {
    static const kvmap::LayoutPart part{KV_VERSION, ShownInWindowFont, Finish};
    return &part;
}
