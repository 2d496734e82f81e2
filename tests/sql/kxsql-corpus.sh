#!/bin/sh
# kxsql over the statement corpus: each family's file prints without error,
# and the printed text read again prints the same text.
# Usage: kxsql-corpus.sh <kxsql> <corpus folder> <scratch folder>
set -eu
kxsql=$1 corpus=$2 out=$3
mkdir -p "$out"
for file in "$corpus"/*.sql; do
  name=$(basename "$file" .sql)
  "$kxsql" < "$file" > "$out/$name.1.sql"
  "$kxsql" < "$out/$name.1.sql" > "$out/$name.2.sql"
  cmp "$out/$name.1.sql" "$out/$name.2.sql" || { echo "kxsql: $name prints differently the second time"; exit 1; }
done
