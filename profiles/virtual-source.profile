# The virtual standard source of rxsim and of rxbench --demo. Each line is "key = value";
# "#" starts a comment. The README's "Standard source profiles" lists every key.
name = 虚拟标准源
terminator = LF
timeout = 2000
# Each command is followed by *OPC?, then SYST:ERR?.
confirm = opc

# The source takes volts and amps; its range is what 100 % of the module's range is, the
# range typed into the test window.
voltage range = SOUR:VOLT:RANG {value}
voltage = SOUR:VOLT {value}
voltage full = range
current range = SOUR:CURR:RANG {value}
current = SOUR:CURR {value}
current full = range

# Degrees the current lags the voltage (power factor 0.5L is 60).
phase = SOUR:PHAS {value}
frequency = SOUR:FREQ {value}
# The switch-input module's inputs, two hex digits, bit 0 input 1.
switch inputs = SOUR:DIG {value}

output on = OUTP ON
output off = OUTP OFF
