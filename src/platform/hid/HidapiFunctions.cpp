/*
 * Binds the function table to the linked hidapi functions.
 */
#include "platform/hid/HidapiFunctions.h"

namespace VexaCore::Platform {

const HidapiFunctions& HidapiFunctions::Real()
{
    // Order matters: the two string getters share a signature, so the compiler would accept them
    // swapped.
    static constexpr HidapiFunctions real{
        hid_init,
        hid_enumerate,
        hid_free_enumeration,
        hid_open_path,
        hid_close,
        hid_write,
        hid_read_timeout,
        hid_get_product_string,
        hid_get_serial_number_string,
    };
    return real;
}

} // namespace VexaCore::Platform
