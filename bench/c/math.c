/* math: sums sin(K) * cos(K) + sqr(K) + ln(K) in long double. */
#include <math.h>
#include <stdio.h>

int main(void) {
    long double s = 0;
    for (long double k = 1; k <= 300000; k += 1) s = s + sinl(k) * cosl(k) + sqrtl(k) + logl(k);
    printf("%.0Lf\n", floorl(s));
    return 0;
}
