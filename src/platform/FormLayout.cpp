/*
 * Turns the JSON text into rows in a single pass in the constructor; afterwards the object is only
 * read. Small readers convert the nested values, and each takes the row's name where it can fail,
 * so that the fatal message points at the faulty row. Optional keys fall back to defaults, while a
 * broken rectangle, number run or row identity ends the program.
 */
#include "platform/FormLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

namespace {

// qFatal does not return, so callers need no value or branch after calling this.
[[noreturn]] void Malformed(const QString& where, const char* what) {
    qFatal("The window's layout table is malformed at %s: %s", qPrintable(where), what);
}

QRect ReadRect(const QJsonValue& value, const QString& where) {
    const QJsonArray a = value.toArray();
    // A value that is no array reads as an empty one, so this test catches it too.
    if (a.size() != 4) {
        Malformed(where, "a rectangle is [x, y, width, height]");
    }
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

// Items are plain strings or runs of numbers {"from", "to", "step"}, the step
// 1 unless given.
QStringList ReadItems(const QJsonArray& entries, const QString& where) {
    QStringList items;
    for (const QJsonValue& entry : entries) {
        if (entry.isString()) {
            items << entry.toString();
            continue;
        }
        // An entry that is no object becomes an empty one and fails the check for "from" below.
        const QJsonObject run = entry.toObject();
        const int step = run.value(QLatin1String("step")).toInt(1);
        if (!run.contains(QLatin1String("from")) || !run.contains(QLatin1String("to")) ||
            step < 1) {
            Malformed(where, "a run of items needs \"from\", \"to\" and a positive \"step\"");
        }
        const int to = run.value(QLatin1String("to")).toInt();
        // The end is included when a step lands on it: from 1 to 10 by 4 gives 1, 5, 9. A "from"
        // above "to" adds nothing.
        for (int v = run.value(QLatin1String("from")).toInt(); v <= to; v += step) {
            items << QString::number(v);
        }
    }
    return items;
}

QStringList ReadStrings(const QJsonArray& entries) {
    QStringList strings;
    for (const QJsonValue& entry : entries) {
        strings << entry.toString();
    }
    return strings;
}

} // namespace

FormLayout::FormLayout(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (document.isNull()) {
        Malformed(QStringLiteral("offset %1").arg(error.offset), qPrintable(error.errorString()));
    }
    const QJsonObject table = document.object();
    for (const QJsonValue& value : table.value(QLatin1String("controls")).toArray()) {
        const QJsonObject o = value.toObject();
        LayoutRow row;
        row.name = o.value(QLatin1String("name")).toString();
        row.kind = o.value(QLatin1String("kind")).toString();
        if (row.name.isEmpty() || row.kind.isEmpty()) {
            // The row is not stored yet, so the size is its index counted from 0.
            Malformed(QStringLiteral("row %1").arg(rows_.size()),
                      "every row has a name and a kind");
        }
        row.parent = o.value(QLatin1String("parent")).toString();
        // An absent key must leave the optional empty, since a default rectangle would count as a
        // placement.
        if (o.contains(QLatin1String("rect"))) {
            row.rect = ReadRect(o.value(QLatin1String("rect")), row.name);
        }
        if (o.contains(QLatin1String("text"))) {
            row.text = o.value(QLatin1String("text")).toString();
        }
        row.items = ReadItems(o.value(QLatin1String("items")).toArray(), row.name);
        row.panels = ReadStrings(o.value(QLatin1String("panels")).toArray());
        row.picture = o.value(QLatin1String("picture")).toString();
        row.transparent = o.value(QLatin1String("transparent")).toBool(false);
        row.bevel = o.value(QLatin1String("bevel")).toBool(true);
        row.hidden = o.value(QLatin1String("hidden")).toBool(false);
        row.onTop = o.value(QLatin1String("onTop")).toBool(false);
        rows_.push_back(std::move(row));
    }
    tabOrder_ = ReadStrings(table.value(QLatin1String("tabOrder")).toArray());
}

// Searches in table order, so the first of two equal names wins. The reference points into rows_
// and lives as long as this layout.
const LayoutRow& FormLayout::Row(const QString& name) const {
    for (const LayoutRow& row : rows_) {
        if (row.name == name) {
            return row;
        }
    }
    Malformed(name, "no such row");
}
