# Judges the output of one short watch: every line whole and known, one
# announcement and one closing line in that order, edge reports in the
# kernel's order (sequence numbers rising). Prints "ok <reports>
# <reports after the closing line> <sequence gaps>" or "bad <reason>".
# The report line's pattern is shared with the host's checks.
BEGIN {
    getline report < "/scenarios/report_line.ere"
    watching = 0; exiting = 0; reports = 0; late = 0; gaps = 0; last = 0; bad = ""
}
$0 == "Watching Pin 17..." { watching++; if (exiting) bad = "announcement after closing line"; next }
$0 == "exiting..." { exiting++; if (!watching) bad = "closing line before announcement"; next }
$0 ~ report && $2 ~ /^#/ {
    sequence = substr($2, 2) + 0
    if (sequence <= last) bad = "sequence " sequence " after " last
    if (last && sequence > last + 1) gaps += sequence - last - 1
    last = sequence
    reports++
    if (exiting) late++
    next
}
{ bad = "line " NR " is not whole or not known: " $0 }
END {
    if (bad == "" && watching != 1) bad = watching " announcements"
    if (bad == "" && exiting != 1) bad = exiting " closing lines"
    if (bad != "") print "bad " bad; else print "ok " reports " " late " " gaps
}
