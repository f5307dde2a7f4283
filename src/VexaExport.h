#pragma once

// The library is built with hidden visibility; everything a host (or a test, which is a host
// too) may use is marked with VEXA_API.
#define VEXA_API __attribute__((visibility("default")))

// A member of an exported class that only the library itself may reach (a process-wide
// instance the host must not use directly).
#define VEXA_INTERNAL __attribute__((visibility("hidden")))
