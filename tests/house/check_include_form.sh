#!/bin/sh
# Product and tool sources include every header of the project as "folder/Header.h". Prints each
# include of a project header by its bare name, with its place.
# usage: check_include_form.sh SOURCE_DIR
src="$1"
cd "$src" || exit 2
names=$(find effect host amp dsp cabinets editor platform tools tests/common -name '*.h' -exec basename {} \; | sort -u)
bad=$(find effect host amp dsp cabinets editor platform tools \( -name '*.h' -o -name '*.cpp' \) -print |
    xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^/">]+[">]' |
    while IFS= read -r line; do
        name=$(printf '%s\n' "$line" | sed -E 's/^.*include[[:space:]]*["<]([^">]+)[">].*$/\1/')
        printf '%s\n' "$names" | grep -qxF "$name" && printf '%s\n' "$line"
    done)
if [ -n "$bad" ]; then
    echo "project headers included by bare name (include them as \"folder/Header.h\"):"
    echo "$bad"
    exit 1
fi
echo "every project header is included as folder/Header.h"
