// A list of text lines kept in one buffer: a description of millions of empty
// lines must not cost a string object per line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TextLines {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const TextLines* lines, std::size_t i) : lines_(lines), i_(i) {}
        std::string_view operator*() const { return (*lines_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++i_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return i_ == other.i_; }

    private:
        const TextLines* lines_ = nullptr;
        std::size_t i_ = 0;
    };

    TextLines() = default;
    TextLines(std::initializer_list<std::string_view> lines) {
        for (std::string_view line : lines) {
            push_back(line);
        }
    }

    // NOLINTNEXTLINE(google-explicit-constructor): lines are lines
    TextLines(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            push_back(line);
        }
    }

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // All lines' bytes together, without separators.
    std::size_t bytes() const { return text_.size(); }

    std::string_view operator[](std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Throws UserError past 4 GiB of text, which no map file can hold.
    void push_back(std::string_view line);
    void clear() {
        text_.clear();
        ends_.clear();
    }
    // Adds the lines of `text` split at CR LF; a final CR LF ends the last
    // line rather than opening an empty one, and an empty text adds none.
    void AppendSplitAtCrlf(std::string_view text);
    // Appends every line followed by `end` to `out`.
    void AppendEachEndedBy(std::string& out, std::string_view end) const;

    bool operator==(const TextLines& other) const {
        return text_ == other.text_ && ends_ == other.ends_;
    }
    friend bool operator==(const TextLines& a, const std::vector<std::string>& b);

private:
    // Grows geometrically, so that many small reservations stay linear.
    void reserve(std::size_t lines, std::size_t bytes) {
        if (lines > ends_.capacity()) {
            ends_.reserve(std::max(lines, 2 * ends_.capacity()));
        }
        if (bytes > text_.capacity()) {
            text_.reserve(std::max(bytes, 2 * text_.capacity()));
        }
    }

    std::string text_;
    std::vector<std::uint32_t> ends_; // end offset of each line in text_
};

// A longer description takes the memo seconds to lay out (a long unbroken
// word in the wrapping memo costs time by its square); the window refuses a
// map that holds one instead of freezing. The one-line fields show a text of
// any length in time (TEdit).
constexpr std::size_t MaxShownDescription = 32 * 1024; // characters, a line end counting one

// For test failure messages.
void PrintTo(const TextLines& lines, std::ostream* os);

} // namespace kv
