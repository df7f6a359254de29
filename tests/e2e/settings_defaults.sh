#!/bin/bash
# Without a Streaming.cfg, closing the window writes one with the 25 keys at
# their defaults in table order; it goes to the Windows directory, not the
# working directory. Checked for the system close and for File > Exit.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

expected=$(cat <<'CFG'
[TriggerSettings]
Enabled=0
Channel=0
Direction=0
Threshold=0
Delay=0
AutoTrigger=0
AutoTriggerTime=1000
[ChannelSettings]
Enabled0=0
Range0=0
Coupling0=1
Enabled1=0
Range1=0
Coupling1=1
Enabled2=0
Range2=0
Coupling2=1
Enabled3=0
Range3=0
Coupling3=1
[SampleSettings]
Interval=600
Units=0
NoOfSample=1000000
Numerator=1
Denominator=1000
AutoStop=0
CFG
)

# Each row: the harness function that ends the program, and its name.
endings=(
    "e2e_close the system close"
    "e2e_exit File > Exit"
)
for row in "${endings[@]}"; do
    read -r ending how <<<"$row"
    rm -f "$E2E_CFG"
    e2e_start "$E2E_OUT/work-${ending#e2e_}"
    e2e_check "$how ends the program" "$ending"
    e2e_expect_eq "exit code after $how" 0 "$E2E_RC"
    e2e_expect_lines "Streaming.cfg written after $how holds the defaults" "$expected" "$(e2e_cfg_lines)"
    e2e_check "no Streaming.cfg in the working directory after $how" test ! -e "$E2E_WORKDIR/Streaming.cfg"
done

e2e_finish
