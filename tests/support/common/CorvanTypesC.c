/* Compiles the host types header as C11: its static asserts check the layouts in C as well, and
 * the offsets below let a C++ test compare what C sees with what C++ sees. */
#include "core/CorvanTypes.h"

#include "support/common/CorvanTypesC.h"

void VexaTestCorvanLayoutInC(int* values)
{
    values[0] = (int)sizeof(CORVANPROPERTIES);
    values[1] = (int)offsetof(CORVANPROPERTIES, Flags);
    values[2] = (int)offsetof(CORVANPROPERTIES, Description);
    values[3] = (int)offsetof(CORVANPROPERTIES, Manufacturer);
    values[4] = (int)sizeof(CORVANCOLOURTYPE);
    values[5] = (int)sizeof(CORVANCONNECTIONSTATE);
    values[6] = (int)sizeof(CORVANEFWTYPE);
}
