#pragma once
// Structural edits applied at one depth of a nested list, in every parallel
// branch at once, so that the lists behind a tree stay aligned row by row.

#include "core/Value.h"

#include <vector>

// Copy in which every record is replaced by its duplicate() and every list
// is copied; other leaves are taken over.
Value deep_duplicate(const Value& lst);

// Same shape as lst down to depth, holding there the deep duplicates of the
// elements at indexes (a list of whole numbers or one whole number).
Value copy_at_depth(const Value& lst, int depth, const Value& indexes);

// Removes the elements at indexes from every list at depth; returns them in
// the same nested shape, each list in increasing index order.
Value pop_at_depth(Value& lst, int depth, const std::vector<int>& indexes);

// Inserts values (nested like lst down to depth) into every list at depth.
// indexes is a list (each index refers to the list before the call) or one
// whole number (the values go in one after the other, in their order).
// Values handed over with std::move are moved in, not copied.
void insert_at_depth(Value& lst, int depth, const Value& indexes, Value values);

// Makes every list at depth level at least target_length long by appending
// deep copies of its last element.
void expand_level(Value& lst, int level = 0, int target_length = 0);

// [] for 1, [[]] for 2, [[[]]] for 3, ...; null (and an error line) below 1.
Value create_empty_list_of_dimension(int dimension);

// Length of the longest list at depth (0 when there is none).
int measure_depth_length(const Value& lst, int depth);

// 0 for a leaf, 1 for an empty list, else 1 + the largest element dimension.
int list_dimension(const Value& v);
