# A three-phase source with a plain ASCII protocol and no SCPI: one command a line
# ("U1=230.00"), each answered OK or ERR n; ERR? gives the last error with its text
# ("E12 out of range"), ID? the identity; the ranges for all phases at once, the levels and
# angles phase by phase with a fixed count of decimals; settings taken only in remote (REM).
# Written from the usual conventions of such sources: check each command against your
# instrument's manual before the first run.
# 尚未在仪器上试用 (not yet tried on the instrument)
# `rxsim --source --dialect ascii-source` speaks these commands. Each line is "key = value";
# "#" starts a comment. The README's "The standard source" lists every key.
name = ASCII 三相源
terminator = CR
timeout = 2000
confirm = reply OK
serial = 8N1
flow = xon/xoff

error query = ERR?
error format = ^E(\d+)
no error = 0
identity query = ID?
identity = ID=*

init = REM
teardown = OUT=0; LOC

phases = 1,2,3
phase sequence = ABC
angle convention = lag
angle range = -180..180

wiring single-phase = WIRE=2
wiring three-wire = WIRE=3
wiring four-wire = WIRE=4

voltage range = UR={value}
voltage = U{phase}={value:2}
current range = IR={value}
current = I{phase}={value:3}
voltage angle = UW{phase}={value:1}
phase = PH{phase}={value:1}
frequency = F={value:2}
output on = OUT=1
output off = OUT=0
settle output on = 500

voltage readback = U{phase}?
current readback = I{phase}?
phase readback = PH{phase}?
frequency readback = F?
output state = OUT?
output state on = OUT=1
