/* primes: counts the primes up to 100000 by trial division; numbers are
   long double, mod rounds them to whole numbers first, as the interpreters do. */
#include <math.h>
#include <stdio.h>

int main(void) {
    long double c = 0, n = 2, d;
next_n:
    d = 2;
trial:
    if (d * d > n) goto prime;
    if (lrintl(n) % lrintl(d) == 0) goto composite;
    d = d + 1;
    goto trial;
prime:
    c = c + 1;
composite:
    n = n + 1;
    if (n <= 100000) goto next_n;
    printf("%.0Lf\n", c);
    return 0;
}
