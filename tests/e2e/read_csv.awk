# Reads a CSV file exported from a run whose enabled channels all carry the
# simulated unit's counter source (one ADC count up per sample: ... 32767,
# -32767, ...), and prints what it found in one line:
#   lines N first_time T zero_count C errors E [first error]
# Variables (awk -v):
#   header      the header line the file must begin with
#   interval    seconds between samples
#   ranges      full scale in mV of each column after the time, "1000,2000"
# Checked on every line: CR LF at its end, one field per column, the time
# one interval after the line before, each column's count (mV * 32767 /
# full scale, rounded) the same in every column and one up on the line
# before. zero_count is the count at time 0 (none when no line has it).
BEGIN {
    columns = split(ranges, fullScale, ",")
    errors = 0
    zero = "none"
}

function fail(what) {
    if (errors++ == 0)
        first = "line " NR ": " what " [" $0 "]"
}

{
    if (substr($0, length($0)) != "\r") {
        fail("no CR LF")
    } else {
        $0 = substr($0, 1, length($0) - 1)
    }
}

NR == 1 {
    if ($0 != header)
        fail("header, expected [" header "]")
    next
}

{
    n = split($0, field, ",")
    if (n != columns + 1) {
        fail("fields")
        next
    }
    t = field[1] + 0
    if (NR == 2)
        firstTime = field[1]
    else if (t - lastTime < interval * 0.999999 || t - lastTime > interval * 1.000001)
        fail("time step")
    lastTime = t
    for (c = 1; c <= columns; c++) {
        x = field[c + 1] * 1000 * 32767 / fullScale[c]
        count = x < 0 ? int(x - 0.5) : int(x + 0.5)
        if (c == 1)
            lineCount = count
        else if (count != lineCount)
            fail("column " c " holds count " count ", column 1 " lineCount)
    }
    if (NR > 2) {
        want = lastCount == 32767 ? -32767 : lastCount + 1
        if (lineCount != want)
            fail("count " lineCount " after " lastCount)
    }
    lastCount = lineCount
    if (t == 0)
        zero = lineCount
}

END {
    printf "lines %d first_time %s zero_count %s errors %d", NR - 1, firstTime, zero, errors
    if (errors)
        printf " %s", first
    printf "\n"
}
