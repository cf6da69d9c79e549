10 REM Loan calculator: the monthly payment of a loan paid back in equal
20 REM monthly instalments, and what it costs in all. Money is counted in
30 REM whole cents, so the sums print exactly; other results show the full
40 REM number format of PRINT.
50 PRINT "Loan amount (0 ends):"
60 INPUT AMOUNT
70 IF AMOUNT = 0 THEN END
80 PRINT "Yearly interest rate in percent:"
90 INPUT RATE
100 PRINT "Years:"
110 INPUT YEARS
120 MONTHS = int(YEARS * 12 + 0.5)
130 IF MONTHS < 1 THEN GOTO 100
140 R = RATE / 1200
150 PAY = AMOUNT / MONTHS
160 IF RATE > 0 THEN PAY = AMOUNT * R / (1 - exp(-MONTHS * ln(1 + R)))
170 CENTS = int(PAY * 100 + 0.5)
180 TOTAL = CENTS * MONTHS
190 PRINT "Monthly rate in percent: ";RATE / 12
200 PRINT "Monthly payment:         ";CENTS / 100
210 PRINT "Paid in all:             ";TOTAL / 100
220 PRINT "Interest:                ";(TOTAL - int(AMOUNT * 100 + 0.5)) / 100
230 PRINT
240 GOTO 50
