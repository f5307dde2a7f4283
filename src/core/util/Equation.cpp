#include "core/util/Equation.h"

#include <climits>

namespace VexaCore {

int Equation::Min(int a, int b)
{
    return a < b ? a : b;
}

int Equation::Max(int a, int b)
{
    return a > b ? a : b;
}

int Equation::ClosestInt(double x)
{
    // Converting a NaN or an out-of-range double to int is undefined, hence the checks.
    if (x != x)
        return 0;
    double shifted = x >= 0.0 ? x + 0.5 : x - 0.5;
    if (shifted >= 2147483648.0)
        return INT_MAX;
    if (shifted <= -2147483649.0)
        return INT_MIN;
    return static_cast<int>(shifted);
}

unsigned short Equation::ClosestUShort(double x)
{
    return static_cast<unsigned short>(static_cast<unsigned int>(ClosestInt(x)) & 0xFFFFu);
}

bool Equation::AreTheSame(double a, double b, double tolerance)
{
    return !(a < b - tolerance || a > b + tolerance);
}

} // namespace VexaCore
