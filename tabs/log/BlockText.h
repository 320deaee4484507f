#pragma once
// A long text that only grows (a run's log as the Log tab shows it), kept
// in blocks of a fixed size. Appending never moves what is already stored:
// one contiguous string of megabytes is reallocated, copied or remapped, at
// each doubling, and memory just remapped is slow to read the first time,
// which the next comparison of the whole text would do.

#include <QString>
#include <QStringView>

#include <vector>

class BlockText {
public:
    static constexpr qsizetype kBlock = 32768; // characters

    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    void clear();
    void append(QStringView text);
    void assign(QStringView text);
    // Whether `text` begins with this whole text, character for character.
    bool isPrefixOf(QStringView text) const;

private:
    std::vector<QString> blocks_;
    qsizetype size_ = 0;
};
