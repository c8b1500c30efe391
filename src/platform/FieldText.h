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

// A description line as the memo shows it, and back, byte for byte. Only CR LF
// separates the lines of a map file, so a line may hold a lone CR or LF, or a
// VT or FF, at each of which the memo would break it: the memo shows these
// four as their control pictures (U+240A to U+240D), which Windows-1250
// lacks, and they turn back into their bytes.
QString MemoLineText(std::string_view line);
std::string MemoLineBytes(const QString& text);

// The bytes naming a file the dialogs or the user gave as text, passed to the
// system unchanged; names that are no valid text in the locale are found
// among their folder's entries.
std::string FileSystemPath(const QString& name);
