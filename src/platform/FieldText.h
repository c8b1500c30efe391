// The texts of the window's fields as the editor holds them (Windows-1250
// bytes), and the bytes naming the files the user picks.
#pragma once

#include <string>
#include <string_view>

class QComboBox;
class QLineEdit;
class QString;

// Text of a field as the editor holds it, and back. Setting a text from the
// program runs no change handler.
std::string FieldText(const QComboBox* field);
std::string FieldText(const QLineEdit* field);
void SetFieldText(QComboBox* field, const std::string& text);
void SetFieldText(QLineEdit* field, const std::string& text);
// The same text without a copy where the field holds it as bytes (a long
// text); otherwise converted into `buffer`.
const std::string& FieldTextRef(const QComboBox* field, std::string& buffer);

// The bytes naming a file the dialogs or the user gave as text, passed to the
// system unchanged; names that are no valid text in the locale are found
// among their folder's entries.
std::string FileSystemPath(const QString& name);
