10 REM A table of the primes up to 500, ten to a row, found by trial
20 REM division: N is prime when no D with D * D <= N divides it.
30 LIMIT = 500
40 FOUND = 0
50 ROW$ = ""
60 FOR N = 2 TO LIMIT
70 D = 2
80 IF D * D > N THEN GOTO 120
90 IF N mod D = 0 THEN GOTO 160
100 D = D + 1
110 GOTO 80
120 FOUND = FOUND + 1
130 ROW$ = ROW$ + right$("      " + str$(N), 6)
140 IF FOUND mod 10 = 0 THEN PRINT ROW$
150 IF FOUND mod 10 = 0 THEN ROW$ = ""
160 NEXT
170 IF len(ROW$) > 0 THEN PRINT ROW$
180 PRINT
190 PRINT FOUND;" primes up to ";LIMIT
