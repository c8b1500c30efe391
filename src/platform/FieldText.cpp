#include "platform/FieldText.h"

#include "platform/Cp1250.h"
#include "platform/LineField.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <dirent.h>

using namespace kv;

// A field's TEdit holds a long text whole; Qt's text is then only what it
// shows.
std::string FieldText(const QComboBox* field) {
    if (const auto* line = qobject_cast<const TEdit*>(field->lineEdit())) {
        return line->Bytes();
    }
    return ToCp1250(field->currentText());
}
const std::string& FieldTextRef(const QComboBox* field, std::string& buffer) {
    const auto* line = qobject_cast<const TEdit*>(field->lineEdit());
    if (line != nullptr && line->IsLong()) {
        return line->LongBytes();
    }
    buffer = FieldText(field);
    return buffer;
}
std::string FieldText(const QLineEdit* field) {
    if (const auto* line = qobject_cast<const TEdit*>(field)) {
        return line->Bytes();
    }
    return ToCp1250(field->text());
}
void SetFieldText(QComboBox* field, const std::string& text) {
    auto* line = qobject_cast<TEdit*>(field->lineEdit());
    if (line != nullptr && (line->IsLong() || text.size() > TEdit::LongText)) {
        line->SetBytes(text);
        return;
    }
    field->setEditText(FromCp1250(text));
}
void SetFieldText(QLineEdit* field, const std::string& text) {
    if (auto* line = qobject_cast<TEdit*>(field)) {
        line->SetBytes(text);
        return;
    }
    field->setText(FromCp1250(text));
}

std::string FileSystemPath(const QString& name) {
    const QByteArray encoded = QFile::encodeName(name);
    if (!name.contains(QChar::ReplacementCharacter)) {
        return encoded.toStdString();
    }
    // Qt decodes a name whose bytes are no valid text in the locale with
    // replacement characters, and encoding that back names another file. Each
    // such part of the path is looked up among its folder's entries instead.
    // Qt's dialogs hold nothing better to go by.
    std::string path = name.startsWith(QLatin1Char('/')) ? "/" : "";
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        std::string part = QFile::encodeName(parts[i]).toStdString();
        if (parts[i].contains(QChar::ReplacementCharacter)) {
            if (DIR* dir = ::opendir(path.empty() ? "." : path.c_str())) {
                int matches = 0;
                std::string found;
                // An entry whose name really holds U+FFFD looks the same: the
                // one whose bytes are no text is the one Qt had to decode.
                while (const dirent* entry = ::readdir(dir)) {
                    const QString decoded = QFile::decodeName(entry->d_name);
                    if (decoded == parts[i] && QFile::encodeName(decoded) != entry->d_name) {
                        ++matches;
                        found = entry->d_name;
                    }
                }
                ::closedir(dir);
                if (matches == 1) {
                    part = found;
                }
            }
        }
        path += part;
        if (i + 1 < parts.size() || name.endsWith(QLatin1Char('/'))) {
            path += '/';
        }
    }
    return path;
}
