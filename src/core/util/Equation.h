#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Small numeric helpers.
class VEXA_API Equation
{
public:
    static int Min(int a, int b);
    static int Max(int a, int b);

    // Rounds half away from zero: x + 0.5 truncated for x >= 0, x - 0.5 truncated otherwise
    // (so 0.49999999999999994 gives 1, as that sum is exactly 1.0 in double arithmetic).
    // Beyond the int range the result is INT_MIN or INT_MAX; NaN gives 0.
    static int ClosestInt(double x);
    // The low 16 bits of ClosestInt(x): -1.0 gives 65535, 70000 gives 4464.
    static unsigned short ClosestUShort(double x);

    // False only when a < b - tolerance or a > b + tolerance, so a NaN counts as the same.
    static bool AreTheSame(double a, double b, double tolerance);
};

} // namespace VexaCore
