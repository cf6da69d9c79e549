10 REM Colours and cursor: the sixteen colours in two columns, then text
20 REM placed by row and column. The colours go back when the run ends.
30 A$ = "black   blue    green   cyan    red     magenta brown   l.grey  "
40 B$ = "d.grey  l.blue  l.green l.cyan  l.red   l.mag.  yellow  white   "
50 ScrClear
60 FOR C = 0 TO 15
70 BACK = 0
80 IF C = 0 THEN BACK = 7
90 ScrColor(C, BACK)
100 ScrCurPos(C mod 8 + 2, int(C / 8) * 30 + 4)
110 IF C < 8 THEN NAME$ = mid$(A$, C * 8 + 1, 8)
120 IF C > 7 THEN NAME$ = mid$(B$, C * 8 - 63, 8)
130 PRINT NAME$;right$("  " + str$(C), 3)
140 NEXT
150 ScrColor(15, 1)
160 ScrCurPos(12, 4)
170 PRINT "[ White on blue at row 12, column 4 ]"
180 ScrColor(14, 4)
190 ScrCurPos(14, 10)
200 X = ScrCurPosX
210 Y = ScrCurPosY
220 PRINT "[ Yellow on red: the cursor was at column ";X;", row ";Y;" ]"
230 ScrColor(7, 0)
240 ScrCurPos(17, 4)
250 PRINT "Press a key."
260 K$ = key$
270 ScrCurPos(18, 4)
280 PRINT "That key has the code ";asc(K$);"."
