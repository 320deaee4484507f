/*
 * Keeps the text as a row of blocks, each filled before the next is opened, and compares another
 * text with them block by block.
 */
#include "tabs/log/BlockText.h"

#include <algorithm>
#include <cstring>

void BlockText::clear() {
    blocks_.clear();
    size_ = 0;
}

void BlockText::append(QStringView text) {
    while (!text.isEmpty()) {
        if (blocks_.empty() || blocks_.back().size() == kBlock) {
            blocks_.emplace_back();
            blocks_.back().reserve(kBlock);
        }
        QString& last = blocks_.back();
        // The last block is topped up first: with 32760 characters in it, 20 more go in as 8 there
        // and 12 in a new block.
        const qsizetype n = std::min(kBlock - last.size(), text.size());
        last.append(text.first(n));
        size_ += n;
        text = text.sliced(n);
    }
}

void BlockText::assign(QStringView text) {
    clear();
    append(text);
}

bool BlockText::isPrefixOf(QStringView text) const {
    // This also keeps the comparison below from reading past the end of the text.
    if (text.size() < size_) return false;
    const QChar* at = text.data();
    for (const QString& block : blocks_) {
        if (std::memcmp(at, block.constData(), sizeof(QChar) * std::size_t(block.size())) != 0) return false;
        at += block.size();
    }
    return true;
}
