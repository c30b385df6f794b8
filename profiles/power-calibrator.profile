# A SCPI three-phase power calibrator: three voltage and three current outputs, each phase's
# voltage, current, their ranges and angles set by the header's numeric suffix (SOUR:VOLT1 to
# SOUR:VOLT3), a wiring mode, each command confirmed by *OPC? and then SYST:ERR?, settings
# taken only in remote. Written from the usual programming conventions of such calibrators:
# check each command against your instrument's programming manual before the first run.
# 尚未在仪器上试用 (not yet tried on the instrument)
# `rxsim --source --dialect power-calibrator` speaks these commands. Each line is
# "key = value"; "#" starts a comment. The README's "The standard source" lists every key.
name = 三相功率校准器
terminator = LF
timeout = 3000
confirm = opc
serial = 8N1
flow = rts/cts

# A session: reset, clear the error queue and take the calibrator into remote; at its end the
# output off and the front panel back to the technician. *RST takes its time.
init = *RST; *CLS; SYST:REM
teardown = OUTP OFF; SYST:LOC
timeout init = 10000
# The four fields of *IDN?: maker, model, serial number, firmware. Put your model in the
# second field ("*,MODEL,*,*") so that another instrument on the same address is refused.
identity = *,*,*,*

# Phases by suffix 1, 2, 3. Angles in the calibrator's sense: positive leading, within
# -180..180; each voltage's angle counted from phase 1's (phase 2 at -120 in sequence ABC).
phases = 1,2,3
phase sequence = ABC
angle convention = lead
angle range = -180..180

wiring single-phase = SOUR:WIR 1P2W
wiring three-wire = SOUR:WIR 3P3W
wiring four-wire = SOUR:WIR 3P4W

# Volts and amps; the range is what 100 % of the module's range is, the range typed into the
# test window.
voltage range = SOUR:VOLT{phase}:RANG {value}
voltage = SOUR:VOLT{phase} {value}
voltage full = range
current range = SOUR:CURR{phase}:RANG {value}
current = SOUR:CURR{phase} {value}
current full = range
voltage angle = SOUR:PHAS{phase}:VOLT {value}
phase = SOUR:PHAS{phase} {value}
frequency = SOUR:FREQ {value}
output on = OUTP ON
output off = OUTP OFF
# The amplifiers take a while to come up.
timeout output on = 10000
settle output on = 1000

# What the calibrator says it gives, asked once a point is set and once the output switches.
voltage readback = SOUR:VOLT{phase}?
current readback = SOUR:CURR{phase}?
phase readback = SOUR:PHAS{phase}?
frequency readback = SOUR:FREQ?
readback tolerance = 1e-4
output state = OUTP?
output state on = 1
