# A SCPI programmable three-phase AC source of voltage and current: the phase that the
# settings go to chosen by INST:NSEL before each phase's settings (the phases uncoupled),
# each voltage's angle behind phase 1's and each current's behind its voltage within 0..360,
# one or three outputs; the source has no *OPC?: each command is given its settle time, then
# SYST:ERR?. Written from the usual programming conventions of such sources: check each
# command against your instrument's programming manual before the first run.
# 尚未在仪器上试用 (not yet tried on the instrument)
# `rxsim --source --dialect ac-source` speaks these commands. Each line is "key = value";
# "#" starts a comment. The README's "The standard source" lists every key.
name = 三相程控交流源
terminator = LF
timeout = 3000
confirm = settle 100
serial = 8N1
flow = none

init = *RST; *CLS; SYST:REM; INST:COUP NONE
teardown = OUTP OFF; SYST:LOC
settle init = 300
# The four fields of *IDN?: maker, model, serial number, firmware. Put your model in the
# second field ("*,MODEL,*,*").
identity = *,*,*,*

phases = 1,2,3
select phase = INST:NSEL {phase}
phase sequence = ABC
angle convention = lag
angle range = 0..360

# One output for a single-phase module, three for the others.
wiring single-phase = SYST:CONF:NOUT 1
wiring three-wire = SYST:CONF:NOUT 3
wiring four-wire = SYST:CONF:NOUT 3
settle wiring = 500

voltage range = VOLT:RANG {value}
voltage = VOLT {value}
current range = CURR:RANG {value}
current = CURR {value}
voltage angle = PHAS {value}
phase = PHAS:CURR {value}
frequency = FREQ {value}
settle frequency = 300
output on = OUTP ON
output off = OUTP OFF
settle output on = 1000

voltage readback = VOLT?
current readback = CURR?
phase readback = PHAS:CURR?
frequency readback = FREQ?
output state = OUTP?
output state on = 1
