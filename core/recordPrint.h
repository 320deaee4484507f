#pragma once
// Fingerprints of records as the record-file writer writes them: a record's
// class, its fields in order and their values, nested records and sums
// whole. Two records of one print write the same text, but for a chance of
// one in 2^64.

#include "core/Value.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

class TABpar;

// The records of a nested list (lists, empty places and records) as the
// writer writes it: each record that stands as an element of a list (a
// record nested in a field counts with its owner) with its print, in
// order, and the item records (ITEpar) anywhere in it.
struct ListPrints {
    std::vector<std::pair<const TABpar*, std::uint64_t>> records;
    std::vector<const TABpar*> items;
};
ListPrints listPrints(const Value& list);

// The records of a list as it was read from a file: what a later check of
// the list may take as read.
class ReadRecords {
public:
    ReadRecords() = default;
    explicit ReadRecords(const Value& list);

    // Whether a record of this print was read.
    bool has(std::uint64_t print) const { return prints_.contains(print); }
    std::size_t itemRecords() const { return itemRecords_; }

private:
    std::unordered_set<std::uint64_t> prints_;
    std::size_t itemRecords_ = 0;
};
