10 T = 0
20 FOR I = 1 TO 300000
30 A$ = "ITEM" + str$(I mod 1000)
40 B$ = mid$(A$, 2, 3) + right$(A$, 2)
50 T = T + len(B$)
60 NEXT I
70 PRINT T
