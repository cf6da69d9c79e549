10 S = 0
20 FOR K = 1 TO 300000
30 S = S + sin(K) * cos(K) + sqr(K) + ln(K)
40 NEXT K
50 PRINT int(S)
