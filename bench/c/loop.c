/* loop: an empty counted loop from 1 to 3000000 in long double. */
#include <stdio.h>

int main(void) {
    long double i;
    for (i = 1; i <= 3000000; i += 1) {
    }
    printf("%.0Lf\n", i);
    return 0;
}
