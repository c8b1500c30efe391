// The look of the left column: every label's text inside its stored box in
// the stand-in font, and the comment box's etched frame; the menu bar's
// button for menus that do not fit.
#include "WindowFixture.h"

#include "platform/AppStyle.h"
#include "platform/Controls.h"
#include "platform/FormLayout.h"

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <memory>

namespace {
FormLayout ReadLayout() {
    QFile file(QStringLiteral(KV_LAYOUT_PATH));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return FormLayout(file.readAll());
}
} // namespace

// As the old font did, the stand-in gives every label of the table room for
// its whole text in the label's stored box: none needs to grow.
TEST_F(WindowTest, EveryLabelFitsItsStoredBoxInTheWindowFont) {
    const QFont font = WindowFont();
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans Narrow"))
        << "the chosen font is missing (fonts-liberation)";
    const QFontMetrics metrics(font);
    int labels = 0;
    const FormLayout layout = ReadLayout();
    for (const LayoutRow& row : layout.Rows()) {
        if (row.kind != u"Label") {
            continue;
        }
        ++labels;
        const std::string name = row.name.toStdString();
        ASSERT_TRUE(row.rect && row.text) << name;
        // The label widens to its text plus one pixel when it must.
        EXPECT_LE(metrics.horizontalAdvance(*row.text) + 1, row.rect->width()) << name;
        EXPECT_LE(metrics.height(), row.rect->height()) << name;
        auto* label = form->findChild<QLabel*>(row.name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->font(), font) << name;
        EXPECT_EQ(label->geometry(), *row.rect) << name;
    }
    EXPECT_EQ(labels, 9); // Label1 to Label9
}

// "Rychlost:" and its colon show whole, left of the speed field.
TEST_F(WindowTest, SpeedLabelEndsBeforeItsField) {
    const QLabel* label = form->Label6;
    ASSERT_EQ(label->parentWidget(), form->ComboBox2->parentWidget());
    EXPECT_FALSE(label->geometry().intersects(form->ComboBox2->geometry()));
    EXPECT_LT(label->x() + label->fontMetrics().horizontalAdvance(label->text()),
              form->ComboBox2->x());
}

// The comment box draws its etched frame, a shadow line with a light one
// inside, on all four sides around the memo; its caption interrupts the top.
TEST_F(WindowTest, CommentBoxShowsAnEtchedFrame) {
    form->resize(form->width(), 520); // the column must be 401 high to show the box
    ASSERT_TRUE(WaitFor([&] { return form->Panel2->height() >= 401; }));
    const QImage shot = form->Panel2->grab().toImage();
    const QRect box = form->GroupBox1->geometry(); // in Panel2
    const QPalette& pal = form->GroupBox1->palette();
    const QRgb shadow = pal.color(QPalette::Dark).rgb();
    const QRgb light = pal.color(QPalette::Light).rgb();
    const QRgb face = pal.color(QPalette::Window).rgb();
    ASSERT_NE(shadow, face);
    ASSERT_NE(light, face);
    auto at = [&](int x, int y) { return shot.pixel(box.x() + x, box.y() + y); };
    const int top = QFontMetrics(form->GroupBox1->font()).height() / 2;
    const int w = box.width();
    const int h = box.height();
    for (int y = top + 2; y < h - 2; ++y) {
        ASSERT_EQ(at(0, y), shadow) << "left, y " << y;
        ASSERT_EQ(at(1, y), light) << "left, y " << y;
        ASSERT_EQ(at(w - 2, y), shadow) << "right, y " << y;
        ASSERT_EQ(at(w - 1, y), light) << "right, y " << y;
    }
    for (int x = 2; x < w - 2; ++x) {
        ASSERT_EQ(at(x, h - 2), shadow) << "bottom, x " << x;
        ASSERT_EQ(at(x, h - 1), light) << "bottom, x " << x;
    }
    // The top line runs left of the caption and right of it, not through it.
    int topShadow = 0;
    for (int x = 2; x < w - 2; ++x) {
        topShadow += at(x, top) == shadow ? 1 : 0;
    }
    EXPECT_EQ(at(3, top), shadow);
    EXPECT_EQ(at(w - 4, top), shadow);
    const int caption =
        QFontMetrics(form->GroupBox1->font()).horizontalAdvance(QString::fromUtf8("Komentář"));
    EXPECT_LE(topShadow, w - 4 - caption);
}

// The window's start-up loads no image format plugin: the menu bar's "more
// items" button (») takes its icon's pixels from the style only when drawn,
// and then the very ones the style gives, in every mode, at every size.
TEST_F(WindowTest, MenuBarsMoreButtonIsTheStylesAndDrawsOnlyWhenShown) {
    const auto pluginsLoaded = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
        return maps.readAll().contains("/imageformats/");
    };
    QTest::qWait(50); // the first paint and whatever it set off
    EXPECT_FALSE(pluginsLoaded());

    // Too narrow for its two menus: the button shows, with the style's icon.
    form->resize(60, form->height());
    auto* more = form->menuBar()->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(more, nullptr);
    QTest::qWait(50);
    ASSERT_TRUE(more->isVisible());
    std::unique_ptr<QStyle> plain(QStyleFactory::create(EditorStyleKey()));
    ASSERT_NE(plain, nullptr);
    const QStyle::StandardPixmap which = QStyle::SP_ToolBarHorizontalExtensionButton;
    const QIcon theirs = plain->standardIcon(which);
    for (const QIcon& ours :
         {more->icon(), QApplication::style()->standardIcon(which, nullptr, form.get())}) {
        EXPECT_FALSE(ours.isNull());
        for (const int side : {8, 12, 16, 32}) {
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
                EXPECT_EQ(ours.pixmap(side, mode).toImage(), theirs.pixmap(side, mode).toImage())
                    << side << " " << mode;
            }
        }
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
    }
}
