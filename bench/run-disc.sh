#!/bin/sh
# SPDX-License-Identifier: MIT
# Times DISCART taking the article file out of a disc image, against
# bsdtar doing the same and cat of the same bytes (the floor): a generated
# article file of SIZE in a Rock Ridge and Joliet image made by xorriso,
# everything in the page cache, standard output to /dev/null.  The three run
# interleaved, round by round; it prints each one's median wall time, the
# spread of its times, and its median per-round ratio to cat's run of the
# same round, with their range.  It checks first that DISCART and bsdtar
# give the article file's bytes.
#
#   sh bench/run-disc.sh [SIZE] [ROUNDS]     SIZE as for make_article (default 600M)
#
# BENCH_DIR is where the image is made (default /tmp/quorvel-bench);
# BENCH_CPUS pins every program to those CPUs (taskset -c).
set -eu
cd "$(dirname "$0")/.."
size=${1:-600M}
rounds=${2:-11}
work=${BENCH_DIR:-/tmp/quorvel-bench}
sh scripts/install-packages.sh g++ cmake make libncurses-dev zlib1g-dev libbenchmark-dev xorriso libarchive-tools util-linux
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
b=build-bench
mkdir -p "$work"
image="$work/disc-$size.iso"
article="$work/disc-$size.ART"
if [ ! -f "$image" ]; then
    rm -rf "$work/disc-tree"
    mkdir -p "$work/disc-tree/news"
    ./$b/bench/make_article "$size" > "$work/disc-tree/ARTICLES.ART"
    echo "an index beside the articles" > "$work/disc-tree/news/index.txt"
    xorriso -as mkisofs -quiet -R -J -o "$image" "$work/disc-tree"
    mv "$work/disc-tree/ARTICLES.ART" "$article"
    rm -rf "$work/disc-tree"
fi
pin=""
[ -z "${BENCH_CPUS:-}" ] || pin="taskset -c $BENCH_CPUS "
# Into the page cache, for every program alike.
cat "$image" "$article" > /dev/null
./$b/DISCART "$image" ARTICLES.ART | cmp - "$article" || { echo "DISCART gives other bytes" >&2; exit 1; }
bsdtar -xOf "$image" ARTICLES.ART | cmp - "$article" || { echo "bsdtar gives other bytes" >&2; exit 1; }
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "image $image ($(stat -c %s "$image") bytes), ARTICLES.ART $(stat -c %s "$article") bytes; $rounds rounds"

times="$work/disc-times"
: > "$times"
now() { date +%s%N; }
for round in $(seq "$rounds"); do
    for name in cat DISCART bsdtar; do
        case $name in
            cat) set -- cat "$article" ;;
            DISCART) set -- ./$b/DISCART "$image" ARTICLES.ART ;;
            bsdtar) set -- bsdtar -xOf "$image" ARTICLES.ART ;;
        esac
        start=$(now)
        $pin "$@" > /dev/null
        end=$(now)
        echo "$round $name $(( (end - start) / 1000 ))" >> "$times"
    done
done

# Per program: the median and range of its times, and of its per-round
# ratios to cat's time in the same round.
awk '
    function median(list, n,    sorted, i, j, t) {
        for (i = 1; i <= n; i++) sorted[i] = list[i]
        for (i = 2; i <= n; i++) for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
            t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
        }
        lowest = sorted[1]; highest = sorted[n]
        return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
    }
    { us[$2, $1] = $3; rounds = $1 > rounds ? $1 : rounds }
    END {
        printf "%-8s %10s %21s %8s %17s\n", "program", "median ms", "spread ms", "x cat", "ratio range"
        split("cat DISCART bsdtar", names, " ")
        for (k = 1; k <= 3; k++) {
            name = names[k]
            for (r = 1; r <= rounds; r++) { t[r] = us[name, r] / 1000; q[r] = us[name, r] / us["cat", r] }
            m = median(t, rounds); low = lowest; high = highest
            mq = median(q, rounds)
            printf "%-8s %10.1f %10.1f - %8.1f %8.2f %8.2f - %6.2f\n", name, m, low, high, mq, lowest, highest
        }
    }' "$times"
