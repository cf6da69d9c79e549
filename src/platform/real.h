// The interpreter's number type: an extended real with a 64-bit mantissa and
// a 15-bit exponent, named once so every value, store and file uses the same.
// On x86 it is the hardware long double (the x87 80-bit format).
#pragma once

using tReal = long double;
