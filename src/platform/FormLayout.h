// A window's stored layout: one row per control, as the old platform kept it
// beside the window's code, read from a JSON table.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct LayoutRow {
    QString name;
    // Label, ComboBox, Edit, Panel, Picture, GroupBox, Memo, Button, Image,
    // StatusBar; Form for the window itself.
    QString kind;
    // The row of the control it lies in; the form's own controls name the
    // form. Empty for the form.
    QString parent;
    // None where the window places the control itself.
    std::optional<QRect> rect;
    // What the control shows: a caption, a field's text.
    std::optional<QString> text;
    // A drop-down list, number runs written out.
    QStringList items;
    // A status bar's panel texts.
    QStringList panels;
    // A picture's bitmap, by name, and whether its lower-left colour is
    // left unpainted.
    QString picture;
    bool transparent = false;
    // Panels have a raised bevel unless told otherwise.
    bool bevel = true;
    bool hidden = false;
    // Stacked above the controls made before it in the same parent.
    bool onTop = false;
};

class FormLayout {
public:
    // The table is compiled into the program, so a malformed one is no
    // user's doing and nothing to recover from: it ends the program with the
    // reason.
    explicit FormLayout(const QByteArray& json);

    // The row named `name`; the program ends when there is none.
    const LayoutRow& Row(const QString& name) const;
    const std::vector<LayoutRow>& Rows() const { return rows_; }
    // The controls in the order Tab visits them.
    const QStringList& TabOrder() const { return tabOrder_; }

private:
    std::vector<LayoutRow> rows_;
    QStringList tabOrder_;
};
