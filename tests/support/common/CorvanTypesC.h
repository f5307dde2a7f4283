#ifndef VEXA_TEST_CORVANTYPESC_H
#define VEXA_TEST_CORVANTYPESC_H

#ifdef __cplusplus
extern "C" {
#endif

/* Fills values[0..6] with the layout of the host types as a C11 compiler sees it: the size of
 * CORVANPROPERTIES, the offsets of Flags, Description and Manufacturer, and the sizes of the
 * three enumerations. */
void VexaTestCorvanLayoutInC(int* values);

#ifdef __cplusplus
}
#endif

#endif
