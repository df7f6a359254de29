#!/bin/bash
# A hand-edited Streaming.cfg is read at start and written back at exit as
# the reading rule gives: leading sign, trailing letters, empty values as 0,
# 16-bit fields cut to their low bits, AutoTriggerTime kept whole, numbers
# taken modulo 2^32, "%u" keys written unsigned, a missing key added with its
# default. Lines the program does not use stay where they were.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
e2e_init "${1:-}"

e2e_cfg_write <<'CFG'
; kept by hand
[Notes]
Owner=bench 3

[TriggerSettings]
Enabled=1
Channel=2
Direction=1
Threshold=65636
AutoTrigger=7x
AutoTriggerTime=65535
Unused=42

[ChannelSettings]
Enabled0=1
Range0=8
Coupling0=0
Enabled1=+1
Range1=   10
Coupling1=
Enabled2=-0
Range2=abc
Coupling2=1
Enabled3=1
Range3=4294967295
Coupling3=1
Enabled4=1
Range4=7

[SampleSettings]
Interval=4294966696
Units=3ms
NoOfSample=4294967396
Numerator=-1
Denominator=+250
AutoStop=131073
CFG

# Delay was missing: it comes back with its default at the end of its section.
expected=$(cat <<'CFG'
; kept by hand
[Notes]
Owner=bench 3
[TriggerSettings]
Enabled=1
Channel=2
Direction=1
Threshold=100
AutoTrigger=7
AutoTriggerTime=65535
Unused=42
Delay=0
[ChannelSettings]
Enabled0=1
Range0=8
Coupling0=0
Enabled1=1
Range1=10
Coupling1=0
Enabled2=0
Range2=0
Coupling2=1
Enabled3=1
Range3=-1
Coupling3=1
Enabled4=1
Range4=7
[SampleSettings]
Interval=4294966696
Units=3
NoOfSample=100
Numerator=4294967295
Denominator=250
AutoStop=1
CFG
)

e2e_start
e2e_check "File > Exit ends the program" e2e_exit
e2e_expect_eq "exit code" 0 "$E2E_RC"
e2e_expect_lines "Streaming.cfg written back" "$expected" "$(e2e_cfg_lines)"

# A second run reads what the first wrote and writes the same again.
e2e_start
e2e_check "the system close ends the second run" e2e_close
e2e_expect_lines "Streaming.cfg after a second run" "$expected" "$(e2e_cfg_lines)"

e2e_finish
