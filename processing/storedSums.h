#pragma once
// The sums a paused step stored, checked before its run goes on: the
// step's result is made from them and from the pairs of the new run, so sums
// that do not hold exactly the pairs it finalised before, on the grid of its
// pairs, would give a wrong result, or stop the run only after its last pair.

#include <QString>

#include <cstdint>

class dataTreePar;

// Why sums restored at a step's start, holding `summed` pairs, from `file`,
// cannot make its `result` with the `finalised` pairs it finalised before
// this run; empty when they can. Sums lacking some of those pairs cannot;
// sums holding more (a later end of the same run, met when a workspace
// saved at a pause is opened again) count pairs twice, which a mean cannot
// take and a minimum can.
QString unmatchedSumsText(std::int64_t summed, int finalised, const QString& file, const QString& result,
                          bool countedTwiceMatters);

// Why the stored sums of `data`'s step cannot go on from the pairs it
// finalised: their count, or, for a PIV step, arrays off the grid of its
// pair files (of one another when no pair file is there); empty when they
// can. Never throws.
QString storedSumsFault(const dataTreePar& data);
