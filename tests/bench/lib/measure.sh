# What the start benches (tests/bench/peers, tests/bench/warm-start) share, sourced by them: the
# page whose colour tells the grabber (peers-probe.c) that it is on the screen, and the medians
# and ratios of their figures.

# Writes an HTML page filled with one colour: colour_page FILE RRGGBB TITLE.
colour_page() {
  cat >"$1" <<HTML
<!DOCTYPE html>
<html><head><title>$3</title></head>
<body style="margin:0;background:#$2;color:#fff;font:16px sans-serif">
<h1>A local page</h1><p>Its background colour tells the grabber that the page is on the screen.</p>
</body></html>
HTML
}

# The median of one column of a file of figures (median FILE COLUMN), skipping the values below
# 0 (a point that start never reached); "-" when none is left.
median() {
  awk -v c="$2" '$c >= 0 { print $c }' "$1" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2];
                              else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# A divided by B to two places; "-" when either is missing or B is 0.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-";
                                   else printf "%.2f\n", a / b }'
}

# KiB as MiB to one place ("-" stays).
mib() {
  awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.1f\n", k / 1024 }'
}
