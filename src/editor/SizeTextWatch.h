// Where a user's change of the width or height field starts from, so that the
// change and its correction can be one step of the edit history.
#pragma once

#include "model/EditHistory.h"

#include <QObject>
#include <functional>
#include <string>

class QComboBox;

// Follows every change of the two size fields' texts, the program's too. Qt
// reports a typed change to the field's change handler before the text's
// change signal, and a pick from the list after it: Before() answers either
// way. Settle() makes the texts shown now the start of the next change.
// `left` runs whenever the keyboard focus leaves either field.
class SizeTextWatch : public QObject {
public:
    SizeTextWatch(QComboBox* width, QComboBox* height, std::function<void()> left);

    QComboBox* Field(kv::SizeField which) const { return fields_[Index(which)]; }
    // The field's text before the user's change whose handler runs now.
    // The field's text before the user's change whose handler runs now;
    // valid until the next change or Settle(). `buffer` may hold it.
    const std::string& Before(kv::SizeField which, std::string& buffer) const;
    void Settle();

private:
    static int Index(kv::SizeField which) { return which == kv::SizeField::Width ? 0 : 1; }
    void Changed(kv::SizeField which);

    // What was last seen of a field: its text, and while `fresh`, the text
    // before its latest change.
    struct Seen {
        std::string shown;
        std::string previous;
        bool fresh = false;
    };
    QComboBox* fields_[2];
    Seen seen_[2];
};
