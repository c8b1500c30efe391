// Makes the main window's controls from the stored layout table
// (hlavni.layout.json), one at a time, by name.
#pragma once

#include "platform/FormLayout.h"
#include "view/MapSurface.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QComboBox;

// The stored layout, read once for every window the program makes.
const FormLayout& StoredLayout();

// Makes the controls of the stored layout one at a time, by name: the
// window's code keeps the order of making, which is the order of stacking
// and of the focus chain. What the table says is layout; how each kind of
// control is set up is code.
class FormBuilder {
public:
    FormBuilder(const FormLayout& layout, QWidget* client, const kv::MapSurface* surface)
        : layout_(layout), surface_(surface) {
        // The form's own controls lie in its client area.
        made_.insert(QStringLiteral("Form1"), client);
    }

    template <class T> T* Make(const char* name) {
        auto* control = qobject_cast<T*>(MakeControl(layout_.Row(QString::fromLatin1(name))));
        if (control == nullptr) {
            qFatal("%s in the window's layout is no %s", name, T::staticMetaObject.className());
        }
        return control;
    }

    QWidget* Made(const QString& name) const {
        QWidget* control = made_.value(name);
        if (control == nullptr) {
            qFatal("%s of the window's layout is not made", qPrintable(name));
        }
        return control;
    }

private:
    QWidget* MakeControl(const LayoutRow& row);
    static QComboBox* MakeCombo(QWidget* parent, const LayoutRow& row, const QString& text);

    const FormLayout& layout_;
    const kv::MapSurface* surface_;
    QHash<QString, QWidget*> made_;
};
