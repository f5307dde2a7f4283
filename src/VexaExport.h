#pragma once

// The library is built with hidden visibility; everything a host (or a test, which is a host
// too) may use is marked with VEXA_API.
#define VEXA_API __attribute__((visibility("default")))
