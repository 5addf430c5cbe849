#!/bin/sh
# Every thread-contract tag in a comment of the sources ("// [audio thread] ...") must be one of
# the fixed vocabulary in docs/architecture.md. Prints each tag outside it with its place.
# usage: check_thread_tags.sh SOURCE_DIR
src="$1"
allowed='^\[(audio thread|controller thread|controller thread, inactive|controller thread, idle|audio thread \| controller thread, inactive|any thread)\]$'
bad=$(find "$src" -path "$src/build*" -prune -o -path "$src/.git" -prune -o \( -name '*.h' -o -name '*.cpp' \) -print |
    xargs grep -noE '//.*\[[a-z |,]*thread[a-z |,]*\]' |
    sed -E 's/^([^:]*:[0-9]+):.*(\[[a-z |,]*thread[a-z |,]*\]).*$/\1 \2/' |
    while read -r place tag rest; do
        full="$tag${rest:+ $rest}"
        printf '%s\n' "$full" | grep -qE "$allowed" || printf '%s %s\n' "$place" "$full"
    done)
count=$(find "$src" -path "$src/build*" -prune -o -path "$src/.git" -prune -o \( -name '*.h' -o -name '*.cpp' \) -print |
    xargs grep -ohE '//.*\[[a-z |,]*thread[a-z |,]*\]' | wc -l)
if [ -n "$bad" ]; then
    echo "thread tags outside the vocabulary of docs/architecture.md:"
    echo "$bad"
    exit 1
fi
echo "$count thread tags, all in the vocabulary"
