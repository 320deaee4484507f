#!/bin/sh
# Counts the record-field lookups by literal name left in the GUI folders
# (app, explorer, tabs, calibration): a name in quotes used as a key of a
# record (rec["x"], find("x"), setAttr("x", ...), intOr("x", ...) and the
# like) where "x" is the name of a field of some record class in core.
# Fields read through their handles (Class::F::x) are not counted.
# Usage: tools/fieldLookups.sh [source root [root whose field names count]]
# (default: the current folder for both; pass this tree as the second root
# to count an older tree by today's field names)
set -eu
root=${1:-.}
keyroot=${2:-$root}
keys=$(mktemp)
trap 'rm -f "$keys"' EXIT
{
    grep -ohE 'addField\("[A-Za-z_][A-Za-z0-9_]*"' "$keyroot"/core/*.cpp | sed -E 's/.*\("//; s/"$//'
    grep -ohE 'Field<[^>]*> [A-Za-z_][A-Za-z0-9_]*\{"[^"]*"\}' "$keyroot"/core/*.h | sed -E 's/.*\{"//; s/"\}$//'
    # The folder scanner names its fields in constants.
    grep -ohE 'const QString k[A-Za-z]+ = QStringLiteral\("[^"]*"\)' "$keyroot"/core/ImageSet.cpp |
        sed -E 's/.*\("//; s/"\)$//'
    printf '%s\n' uiFields name surname ind tip parentTab FlagNone flagRun link parFields \
        uncopied_fields unchecked_fields OptionDone warningMessage fields
} | sort -u >"$keys"
lookup='(\[|\b(find|has|setAttr|intOr|textOr|rec|at)\()\s*(QStringLiteral\(|QLatin1String\(|u)?"[A-Za-z_][A-Za-z0-9_]*"'
total=0
printf '%-12s %8s %8s\n' folder lookups keys
for d in app explorer tabs calibration; do
    found=$(grep -rhoE "$lookup" --include='*.cpp' --include='*.h' "$root/$d" |
        sed -E 's/.*"([A-Za-z0-9_]+)"$/\1/' | grep -xFf "$keys" || true)
    n=$(printf '%s' "$found" | grep -c . || true)
    k=$(printf '%s' "$found" | sort -u | grep -c . || true)
    printf '%-12s %8d %8d\n' "$d" "$n" "$k"
    total=$((total + n))
done
printf '%-12s %8d\n' total "$total"
