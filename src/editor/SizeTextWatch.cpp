#include "editor/SizeTextWatch.h"

#include "platform/FieldText.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

using kv::SizeField;

SizeTextWatch::SizeTextWatch(QComboBox* width, QComboBox* height, std::function<void()> left)
    : QObject(width), fields_{width, height} {
    for (SizeField which : {SizeField::Width, SizeField::Height}) {
        connect(Field(which)->lineEdit(), &QLineEdit::textChanged, this,
                [this, which] { Changed(which); });
    }
    connect(qApp, &QApplication::focusChanged, this,
            [this, left = std::move(left)](QWidget* old, QWidget*) {
                for (QComboBox* field : fields_) {
                    if (old && (old == field || field->isAncestorOf(old))) {
                        left();
                    }
                }
            });
    Settle();
}

void SizeTextWatch::Changed(SizeField which) {
    // The text shown now decides whether the change is news.
    // Compared and kept without a copy of its own: a size field may hold
    // megabytes.
    Seen& seen = seen_[Index(which)];
    std::string buffer;
    const std::string& text = FieldTextRef(Field(which), buffer);
    if (text != seen.shown) {
        seen.previous.swap(seen.shown);
        seen.shown.assign(text);
        seen.fresh = true;
    }
}

const std::string& SizeTextWatch::Before(SizeField which, std::string& buffer) const {
    const Seen& seen = seen_[Index(which)];
    const std::string& text = FieldTextRef(Field(which), buffer);
    if (text != seen.shown) {
        return seen.shown; // typed: not yet reported as changed
    }
    if (seen.fresh) {
        return seen.previous; // picked
    }
    // Unchanged: held apart from the field, whose text the handler may
    // correct next.
    if (&text != &buffer) {
        buffer = text;
    }
    return buffer;
}

void SizeTextWatch::Settle() {
    for (SizeField which : {SizeField::Width, SizeField::Height}) {
        Seen& seen = seen_[Index(which)];
        std::string buffer;
        const std::string& text = FieldTextRef(Field(which), buffer);
        if (text != seen.shown) {
            seen.shown.assign(text);
        }
        seen.previous.clear();
        seen.fresh = false;
    }
}
