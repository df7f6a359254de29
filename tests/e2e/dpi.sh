#!/bin/bash
# The window at 96, 144 and 192 DPI (Wine's LogPixels): a picture of each
# after a run has stopped, read by a reader of this case's own. At 144 and
# 192 DPI the two texts of the status line are whole, apart, end where
# their places at that scale are, and are taller and wider in proportion
# to the picture at 96 DPI; at 96 DPI the status line reads as the other
# cases read it. The pictures stay as window-DPI.png.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
# A session of its own: the DPI is the prefix's, and the window at 200 %
# needs a large screen, as the system gives a window three quarters of the
# screen whatever the scale.
unset VESTREL_TEST_PREFIX VESTREL_TEST_DISPLAY
export VESTREL_XVFB_SCREEN=2560x2048x24
e2e_init "${1:-}"

# Four channels on 1 V, the default sampling, auto stop after 1,000,000
# samples (0.6 s): a full plot; the trigger on A at 450 mV.
e2e_cfg_rig() {
    printf '%s\r\n' '[TriggerSettings]' Enabled=1 Channel=0 Direction=0 Threshold=450 Delay=0 \
        '[ChannelSettings]' Enabled0=1 Range0=6 Enabled1=1 Range1=6 Enabled2=1 Range2=6 \
        Enabled3=1 Range3=6 '[SampleSettings]' Interval=600 Units=2 NoOfSample=1000000 AutoStop=1
}

# status_texts FILE SCALE_PERCENT: the texts of the status line, one line
# each, "left right top bottom" in client pixels: runs of dark grey ink in
# the rows of the line (5 to 28 at 100 %, scaled), the grid's dotted
# columns left out, runs closer than 8 pixels (scaled) taken as one text.
status_texts() {
    local file=$1 pct=$2 x y w h top bottom n gx
    read -r x y w h < <(e2e_client_area "$file") || return 1
    [[ -n $h ]] || return 1
    top=$((5 * pct / 100))
    bottom=$((28 * pct / 100))
    local grid=""
    for ((n = 1; n <= 9; n++)); do grid+="$((w / 10 * n)) "; done
    # The frame, as wide as a scaled pen, is left out on both sides.
    local frame=$((2 * pct / 100 + 1))
    convert "$file" -crop "$((w - 2 * frame))x$((bottom - top))+$((x + frame))+$((y + top))" \
        +repage -alpha off -depth 8 txt:- 2>/dev/null | awk -v grid="$grid" -v s="$pct" \
        -v x0="$frame" -v y0="$top" '
        BEGIN { n = split(grid, g, " ") }
        /^#/ { next }
        {
            split($1, xy, "[,:]"); px = xy[1] + x0; py = xy[2] + y0
            gsub(/[()]/, "", $2); split($2, rgb, ",")
            r = rgb[1]; gg = rgb[2]; b = rgb[3]
            hi = r; if (gg > hi) hi = gg; if (b > hi) hi = b
            lo = r; if (gg < lo) lo = gg; if (b < lo) lo = b
            if (hi >= 128 || hi - lo > 40) next
            for (i = 1; i <= n; i++) if (px >= g[i] - s / 100 && px <= g[i] + s / 100) next
            ink[px] = 1
            if (!(px in ytop) || py < ytop[px]) ytop[px] = py
            if (!(px in ybot) || py > ybot[px]) ybot[px] = py
        }
        END {
            gap = 8 * s / 100; have = 0
            for (px = 0; px < 20000; px++) {
                if (!(px in ink)) continue
                if (have && px - right > gap) { print left, right, t, bt; have = 0 }
                if (!have) { left = px; t = ytop[px]; bt = ybot[px]; have = 1 }
                right = px
                if (ytop[px] < t) t = ytop[px]
                if (ybot[px] > bt) bt = ybot[px]
            }
            if (have) print left, right, t, bt
        }'
}

# client_width FILE
client_width() {
    local x y w h
    read -r x y w h < <(e2e_client_area "$1") && echo "$w"
}

declare -A width96 height96
for dpi in 96 144 192; do
    pct=$((dpi * 100 / 96))
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    e2e_cfg_rig | e2e_cfg_write
    e2e_start
    e2e_key o space
    shot=
    # Read only from a settled picture: a second one 0.2 s later shows the
    # same status line.
    two_texts() {
        local x y w h again
        shot=$(e2e_screenshot "window-$dpi.png") || return 1
        [[ $(status_texts "$shot" "$pct" | wc -l) -eq 2 ]] || return 1
        read -r x y w h < <(e2e_client_area "$shot") || return 1
        sleep 0.2
        again=$(e2e_screenshot "window-$dpi-again.png") || return 1
        e2e_same_pixels "$shot" "$again" "${w}x$((40 * pct / 100))+$x+$y" || return 1
        rm -f "$again"
    }
    e2e_check "$dpi DPI: after the run the status line shows two texts apart" \
        vestrel_poll 30 two_texts
    rm -f "$E2E_WORKDIR/streamingdump.txt"
    w=$(client_width "$shot")
    texts=$(status_texts "$shot" "$pct")
    echo "$dpi DPI: client width $w, texts (left right top bottom):" $texts
    read -r l1 r1 t1 b1 l2 r2 t2 b2 <<<"$(tr '\n' ' ' <<<"$texts")"
    if [[ -n ${b2:-} ]]; then
        e2e_check "$dpi DPI: the unaggregated count ends at its place ($r1 by $((450 * pct / 100)))" \
            test "$r1" -le $((450 * pct / 100)) -a "$r1" -ge $((446 * pct / 100 - 1))
        e2e_check "$dpi DPI: the sample count ends at its place ($r2 by $((w - 20 * pct / 100)))" \
            test "$r2" -le $((w - 20 * pct / 100)) -a "$r2" -ge $((w - 24 * pct / 100 - 1))
        e2e_check "$dpi DPI: both texts lie whole inside the window" test "$l1" -gt 0 -a "$r2" -lt "$w"
        if ((dpi == 96)); then
            width96[1]=$((r1 - l1 + 1)) width96[2]=$((r2 - l2 + 1))
            height96[1]=$((b1 - t1 + 1)) height96[2]=$((b2 - t2 + 1))
            if e2e_have_ocr; then
                e2e_check "96 DPI: the sample count reads as ever" eval 'e2e_samples_taken "$shot" >/dev/null'
                e2e_check "96 DPI: the unaggregated count reads as ever" eval 'e2e_unaggregated_count "$shot" >/dev/null'
            fi
        else
            # Taller in proportion, within a fifth of the scale; wider at
            # least so (the scaled system font runs a little wider than the
            # small one), but not by a third more.
            for t in 1 2; do
                if ((t == 1)); then tw=$((r1 - l1 + 1)) th=$((b1 - t1 + 1)); else tw=$((r2 - l2 + 1)) th=$((b2 - t2 + 1)); fi
                e2e_check "$dpi DPI: text $t is wider in proportion ($tw to ${width96[$t]})" \
                    test $((tw * 100 * 5)) -ge $((width96[$t] * pct * 4)) -a $((tw * 100 * 3)) -le $((width96[$t] * pct * 4))
                e2e_check "$dpi DPI: text $t is taller in proportion ($th to ${height96[$t]})" \
                    test $((th * 100 * 5)) -ge $((height96[$t] * pct * 4)) -a $((th * 100 * 5)) -le $((height96[$t] * pct * 6))
            done
        fi
        if e2e_have_ocr; then
            # The text between client columns $1 and $2, the grid's dotted
            # lines painted out (the reader takes them for letters), enlarged
            # to some 64 pixels of text for tesseract.
            ocr() {
                local cx cy cw ch left=$(($1 - 4 * pct / 100)) n gx
                local -a paint=()
                read -r cx cy cw ch < <(e2e_client_area "$shot")
                for ((n = 1; n <= 9; n++)); do
                    gx=$((cw / 10 * n - left))
                    paint+=(-draw "rectangle $((gx - pct / 100)),0 $((gx + pct / 100)),$((24 * pct / 100))")
                done
                convert "$shot" -crop "$(($2 - left + 4 * pct / 100))x$((24 * pct / 100))+$((cx + left))+$((cy + 6 * pct / 100))" \
                    +repage -alpha off -fill white "${paint[@]}" -colorspace Gray \
                    -resize $((40000 / pct))% png:- 2>/dev/null |
                    tesseract stdin stdout --psm 7 2>/dev/null | tr -d '\f'
            }
            # Its first and last words, as the reader makes them out.
            e2e_check "$dpi DPI: the unaggregated text reads whole" \
                grep -Eq '^Unagregat.*: ?1000000$' <<<"$(ocr "$l1" "$r1")"
            e2e_check "$dpi DPI: the sample count reads whole" \
                grep -Eq '^Sa.*Taken: ?.?[0-9]{9}$' <<<"$(ocr "$l2" "$r2")"
        fi
    else
        e2e_fail "$dpi DPI: no two texts to measure"
    fi
    e2e_check "$dpi DPI: File > Exit ends Vestrel" e2e_exit
done
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

e2e_finish
