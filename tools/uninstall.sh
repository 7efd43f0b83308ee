#!/bin/sh
# Takes away what `make install` put in place: every file of the install
# record under PREFIX, looked for below DESTDIR, then the folders this left
# empty.  Below a DESTDIR (a staging root) every emptied folder goes, up to
# the DESTDIR itself; in a live PREFIX only bootpad's own folders do, never
# bin/ or share/man/ that other programs share.
# Usage: tools/uninstall.sh RECORD PREFIX [DESTDIR]
set -eu
record=$1
prefix=${2%/}
destdir=${3:-}
destdir=${destdir%/}
if [ ! -f "$record" ]; then
    echo "uninstall: $record is missing: nothing was installed from this build" >&2
    exit 1
fi
case $prefix in
    /*) ;;
    *) echo "uninstall: PREFIX must be an absolute path, not '$prefix'" >&2; exit 2 ;;
esac
removed=0
while IFS= read -r file; do
    case $file in
        "$prefix"/*) ;;
        *) continue ;;
    esac
    path=$destdir$file
    [ -e "$path" ] || [ -L "$path" ] || continue
    rm -f -- "$path"
    echo "Removed: $path"
    removed=$((removed + 1))
    folder=${path%/*}
    while [ -n "$folder" ] && [ "$folder" != "$destdir" ]; do
        if [ -z "$destdir" ]; then
            case ${folder#"$prefix"} in
                */bootpad | */bootpad/*) ;;
                *) break ;;
            esac
        fi
        rmdir -- "$folder" 2>/dev/null || break
        folder=${folder%/*}
    done
done < "$record"
[ "$removed" -gt 0 ] || echo "uninstall: nothing of bootpad was installed in $destdir$prefix"
